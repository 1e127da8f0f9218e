#pragma once

#include "store/PinRecord.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QPlainTextEdit;
class QToolButton;
class WindowSystem;

// The coloured backdrop of a note; pressing it moves the pin.
class NoteBackground final : public QWidget {
    Q_OBJECT

public:
    NoteBackground(const QColor& color, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// The picture of an image pin, drawn to fill the window (whose proportions follow the image).
class PinImageView final : public QWidget {
    Q_OBJECT

public:
    // Without pixels the view shows a dark placeholder until setPicture() brings them.
    PinImageView(std::optional<QImage> image, QWidget* parent);

    void setPicture(QImage image);
    bool hasPicture() const { return m_image.has_value(); }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::optional<QImage> m_image;
};

// The pin's edge: a one-device-pixel translucent line just inside the window, so overlapping pins
// and a pin over a window of its own colour stay apart. It lies above the content and lets every
// press through; any shadow outside the window is the compositor's.
class PinEdge final : public QWidget {
    Q_OBJECT

public:
    static const QColor color;

    explicit PinEdge(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One pin: a frameless floating window above other applications showing an image or a note.
// It owns the pin's record, keeps it current and reports each change and its closing.
class PinWindow final : public QWidget {
    Q_OBJECT

public:
    static const QColor noteColor;
    static constexpr QSize minimumPinSize{80, 60};
    // A frame change is saved once no further change has come for this long.
    static constexpr int settleMs = 400;

    // `frame` with the picture's proportions: the largest such frame inside it, from its top-left
    // corner, and no smaller than `minimum`. A frame already within a pixel of them is kept.
    static QRect keepingRatio(const QRect& frame, QSizeF picture, QSize minimum);

    // With an image the pin shows it; without one it is a note.
    PinWindow(const PinRecord& record, std::optional<QImage> image, WindowSystem& windows);
    // An image pin whose pixels are still being decoded: it takes its final shape at once from
    // the picture's size in points and shows the picture once setPicture() delivers it.
    PinWindow(const PinRecord& record, QSizeF pictureSize, WindowSystem& windows);
    ~PinWindow() override;

    const PinRecord& record() const { return m_record; }
    std::function<void()> onChange;
    std::function<void()> onClose;

    // Shows the pin without taking focus.
    void showFloating();
    // Gives the pin the keyboard (a new empty note).
    void takeFocus();
    bool isClickThrough() const;
    void setClickThrough(bool ignore);
    bool isImagePin() const { return !m_pictureSize.isEmpty(); }
    // A change of the frame has not settled yet.
    bool frameSettling() const { return m_settleTimer.isActive(); }
    bool hasPicture() const { return m_image.has_value(); }
    void setPicture(QImage image);

    void applyLanguage();
    QMenu* makeContextMenu();

    // Actions of the context menu.
    void setOpacity(int percent);
    void enableClickThrough();
    void actualSize();
    void copyContent();
    void saveImage();
    void closePin();

    QString noteText() const;

signals:
    // Click-through went on or off; it is not part of the record.
    void clickThroughChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PinWindow(const PinRecord& record, std::optional<QImage> image, QSizeF pictureSize,
              WindowSystem& windows);
    // Reports a change the user made to the pin; the frame the window has now becomes the stored
    // one with it.
    void changed();
    // The window's frame changed, by Tavrin, by the window manager on its own or by the user
    // through it; only the user's change is saved, once it settles.
    void frameChanged();
    void frameSettled();
    void storeFrame();
    void showContextMenu(const QPoint& globalPos);
    Qt::Edges edgesAt(const QPoint& globalPos) const;
    QRect resizedGeometry(const QPoint& globalPos) const;
    void watch(QWidget* widget);

    PinRecord m_record;
    std::optional<QImage> m_image;
    QSizeF m_pictureSize; // empty for a note
    QPointer<PinImageView> m_imageView;
    WindowSystem& m_windows;
    QPointer<QPlainTextEdit> m_textView;
    QPointer<QToolButton> m_closeButton;
    QPointer<PinEdge> m_edge;
    QPointer<QMenu> m_menu;
    QPointer<QMenu> m_textMenu;
    bool m_closing = false;

    // A resize driven by the pointer: the edges held, where it started and from what geometry.
    Qt::Edges m_resizeEdges;
    QPoint m_resizeStart;
    QRect m_resizeFrom;
    // The window manager carries the window until the button is released.
    bool m_movedBySystem = false;

    QTimer m_settleTimer;
    // The frame change now settling is the user's.
    bool m_userFrameChange = false;
    // A frame set back to the picture's proportions; if the window manager insists on it, it is
    // left alone.
    QRect m_correctedFrom;
};
