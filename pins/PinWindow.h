#pragma once

#include "ocr/PictureText.h"
#include "pins/MarkUp.h"
#include "pins/NoteBackground.h"
#include "pins/PictureTurn.h"
#include "pins/PinEdge.h"
#include "pins/PinGeometry.h"
#include "pins/PinImageView.h"
#include "pins/PinKeys.h"
#include "pins/PinPicture.h"
#include "pins/PinPointer.h"
#include "store/PinRecord.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FoldedStrip;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QToolButton;
class WindowSystem;

// One pin: a frameless floating window above other applications showing an image or a note.
// It owns the pin's record, keeps it current and reports each change and its closing.
class PinWindow final : public QWidget {
    Q_OBJECT

public:
    static const QColor noteColor;
    static constexpr QSize minimumPinSize = PinGeometry::minimumSize.toSize();
    // A frame change is saved once no further change has come for this long.
    static constexpr int settleMs = 400;

    // `frame` with the picture's proportions: the largest such frame inside it, from its top-left
    // corner, and no smaller than `minimum`. A frame already within a pixel of them is kept.
    static QRect keepingRatio(const QRect& frame, QSizeF picture, QSize minimum);

    // With a picture the pin shows it, taking its final shape at once from the picture's size
    // even while the pixels are still on their way; without one it is a note.
    PinWindow(const PinRecord& record, std::unique_ptr<PinPicture> picture, WindowSystem& windows);
    // A pin showing `image`, which it does not store; without one a note.
    PinWindow(const PinRecord& record, std::optional<QImage> image, WindowSystem& windows);
    ~PinWindow() override;

    const PinRecord& record() const { return m_record; }
    std::function<void()> onChange;
    std::function<void()> onClose;
    // Something was dropped on the pin, to be pinned beside it.
    std::function<void(const QMimeData&)> onDrop;
    // How long reading the text in the picture may take before it is stopped.
    std::chrono::milliseconds textReadDeadline = PictureText::defaultDeadline;
    // The visible areas of the screens as stored frames; the current ones unless the owner
    // gives its own.
    std::function<std::vector<QRectF>()> screenAreas;

    // Where the pin is shown, as a stored frame: its record's frame unless that is out of reach.
    QRectF shownFrame() const { return m_shownFrame; }
    // Shows the pin at its stored frame, or inside the nearest screen while too little of that
    // frame lies on any screen. The record keeps its frame until the user moves, resizes or
    // edits the pin. For a moment after this, while a window manager may move windows of its
    // own accord (screens changing, a window first shown), only a move the user starts on the
    // pin is stored; then the pin is placed again.
    void placeOnScreens();

    // Shows the pin without taking focus.
    void showFloating();
    // Tells a screen reader of a new pin that opened without taking the keyboard.
    void announceOpening();
    // Gives the pin the keyboard (a new empty note).
    void takeFocus();
    bool isClickThrough() const;
    void setClickThrough(bool ignore);
    bool isImagePin() const { return m_picture != nullptr; }
    // A change of the frame has not settled yet.
    bool frameSettling() const { return m_settleTimer.isActive(); }
    // An image pin's picture; nothing for a note.
    PinPicture* picture() const { return m_picture.get(); }
    PinImageView* imageView() const { return m_imageView; }
    // The marking under way; nothing otherwise.
    MarkUp* markingUp() const { return m_markUp; }

    void applyLanguage();
    QMenu* makeContextMenu();

    // Actions of the context menu.
    void setOpacity(int percent);
    void enableClickThrough();
    void actualSize();
    void copyContent();
    void saveImage();
    void closePin();
    // Shrinks the pin to a strip, a thumbnail of its picture or its note's first line, or gives
    // it its frame back. For this run only: the stored frame stays the unfolded one, and moving
    // the strip moves that frame with it.
    void toggleFold();
    bool isFolded() const { return m_folded; }
    // Reads the text in an image pin's picture, in full, on a worker thread and puts it on the
    // clipboard; the user hears how much was copied.
    void copyPictureText();
    bool isReadingText() const { return m_textReader != nullptr; }
    // Turns or mirrors an image pin's picture; a quarter turn gives the pin the picture's new
    // shape around its centre.
    void turnPicture(PictureTurn::Turn turn);
    // Opens the marking toolbar by an image pin.
    void markUp();
    // Brings back the picture before the marks.
    void removeMarks();

    // The note's text as shown.
    QString noteText() const;
    // The notice a note shown in part carries; nothing otherwise.
    QString noteNotice() const { return m_note ? m_note->notice() : QString(); }
    // Stores a frame change that is still settling at once (before quitting).
    void settleNow();

signals:
    // Click-through went on or off; it is not part of the record.
    void clickThroughChanged();
    // Reading the text in the picture is over, and the user has been told how it went.
    void pictureTextRead();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Moves, resizes, zooms and fades the pin as the pointer and the keyboard ask.
    friend class PinPointer;
    friend class PinKeys;

    // Reports a change the user made to the pin; the frame the window has now becomes the stored
    // one with it.
    void changed();
    // Puts the window at `frame` without counting it as a move by the user.
    void placeAt(const QRectF& frame);
    // Sets the window's geometry, with the proportions the window manager is to keep for it.
    void setFrame(const QRect& geometry);
    // Asks the window manager to keep a frame of `size`'s proportions while it has the picture's
    // (PinGeometry::aspectHint), and no proportions otherwise.
    void keepProportions(QSize size);
    void placeAtShownFrame();
    // The window's frame changed, by Tavrin, by the window manager on its own or by the user
    // through it; only the user's change is saved, once it settles.
    void frameChanged();
    void frameSettled();
    void storeFrame();
    void showContextMenu(const QPoint& globalPos);
    // The pin's menu, or the one over a note's text; made the first time it is wanted.
    QMenu* contextMenu(bool overText);
    // Turning, mirroring and marking an image pin's picture.
    void addPictureActions(QMenu& menu);
    // Opens the pin's menu over its top-left corner, as asked from the keyboard.
    void showMenuAtPin();
    // Moves the pin by `offset` pixels as a drag by the user would, saved once it settles.
    void moveBy(QPoint offset);
    // Zooms an image pin by wheel notches around `anchor`, a point on the screen, within its
    // screen's available area.
    void zoom(int notches, QPointF anchor);
    void pictureUnreadable(const QString& path);
    // The picture took a new size: the pin names it anew.
    void pictureReplaced(bool exchangedSides);
    // What an edit of the picture tells this window, heard only while the window is there.
    struct EditReplies {
        std::function<void()> done;
        std::function<void(const QString&)> failed;
    };
    EditReplies editReplies(bool exchangesSides);
    // The pin's name for a screen reader: the picture's size, or the note's first line.
    void nameForScreenReaders();
    // Typing or pasting went beyond what a note holds.
    void tellNoteFull();
    // The window's geometry for the shown frame: the frame, or its strip while folded.
    QRect shownGeometry() const;
    // The shown frame a window at `geometry` stands for: the unfolded frame moved along with
    // its strip while folded.
    QRectF frameAt(const QRect& geometry) const;
    void readPictureText(const QImage& picture);
    void pictureTextDone(const PictureText::Result& result);

    PinRecord m_record;
    std::unique_ptr<PinPicture> m_picture;
    QSizeF m_pictureSize; // empty for a note
    // The proportions the window manager was last asked to keep.
    std::optional<QSizeF> m_aspectHint;
    QRectF m_shownFrame;
    // The last switch to actual size, for the next one to take back.
    std::optional<PinGeometry::ActualSizeSwitch> m_actualSizeSwitch;
    QPointer<PinImageView> m_imageView;
    WindowSystem& m_windows;
    QPointer<QPlainTextEdit> m_textView;
    QPointer<NoteBackground> m_note;
    // The stored text is longer than a note shows: the note shows its beginning, read-only.
    bool m_noteInPart = false;
    QPointer<QToolButton> m_closeButton;
    QPointer<PinEdge> m_edge;
    QPointer<QMenu> m_menu;
    // Marking is under way.
    QPointer<MarkUp> m_markUp;
    QPointer<QMenu> m_textMenu;
    bool m_closing = false;
    bool m_folded = false;
    QPointer<FoldedStrip> m_strip;
    // The read under way, to be stopped when the pin goes.
    std::shared_ptr<PictureText> m_textReader;
    // Shown once already: a pin shown again (after hiding the pins) is not new.

    PinPointer* m_pointer = nullptr;
    PinKeys* m_keys = nullptr;
    // Runs while moves the user did not start are not stored.
    QTimer m_settling;
    // The screens the pin was last placed for.
    std::optional<std::vector<QRectF>> m_placedFor;
    QTimer m_settleTimer;
    // The frame change now settling is the user's.
    bool m_userFrameChange = false;
    // A frame set back to the picture's proportions; if the window manager insists on it, it is
    // left alone.
    QRect m_correctedFrom;
};
