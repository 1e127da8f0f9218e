#pragma once

#include "base/Image.h"
#include "pins/PackedImage.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class PinWriter;

// How long a pin's picture waits before it does work that may not be needed.
struct PinPictureTiming {
    // How long a size must stay before a copy is made for it: a drag or a zoom passes
    // through many sizes.
    std::chrono::milliseconds rest{150};
    // How long the picture goes unpainted before its copy is packed while many pins stand...
    std::chrono::milliseconds idle{2000};
    // ...and while few do: then memory does not matter enough to pack it sooner.
    std::chrono::milliseconds alone{60000};
};

// The picture of one image pin, and everything done with it away from the UI thread. Memory
// keeps a copy at the device size the pin is shown at; the full picture stays only until its PNG
// file is written, and is read back from that file when something needs it whole or larger than
// the copy. While nobody paints it, the copy is kept packed: the window's own buffer already
// holds what is on screen. A new picture is decoded here, shown, and its PNG handed to the
// writer; a stored one is painted from the display cache when it holds the copy for the size
// shown, and is otherwise decoded straight to that size, then kept there for the next launch.
class PinPicture final : public QObject {
    Q_OBJECT

public:
    using Timing = PinPictureTiming;

    // What a closed pin keeps of its picture to come back from: the bytes of its file (read back
    // as it closed) with what they take decoded, or the picture itself when it was not stored
    // yet; nothing when its pixels never arrived.
    struct Kept {
        std::shared_future<std::optional<QByteArray>> png = {};
        qint64 decodedBytes = 0;
        std::optional<QImage> picture;
        // The bytes of the picture before its marks, when one was kept.
        std::shared_future<std::optional<QByteArray>> original = {};
        bool isEmpty() const { return !png.valid() && !picture; }
    };

    // What to paint for a place of `pixels` device pixels: the copy made for it, or meanwhile
    // another one, scaled.
    struct Painting {
        QImage image;
        bool scaled = false;
    };

    // A picture new to the store, pinned under `id`. Pixels already in memory are shown at once;
    // others are decoded on a worker. Then its PNG (the source's own bytes when it has them, else
    // the pixels encoded) goes to `writer`; without one nothing is stored.
    static std::unique_ptr<PinPicture> pinned(const Image& source, const QString& id,
                                              PinWriter* writer, Timing timing = {});
    // The stored picture of the pin `id`, on a screen of `ratio` device pixels per point, in a
    // pin of `frame` points: its file's header is read at once, the pixels are decoded on the
    // restore workers straight to the size shown. Nothing when the file holds no picture that
    // can be pinned.
    static std::unique_ptr<PinPicture> restored(const QString& id, qreal ratio, QSizeF frame,
                                                PinWriter* writer, Timing timing = {});
    // A picture already in its file, decoded on the restore workers straight to `shown` device
    // pixels (in full when empty). `picture` is the file's header as the pin shows it.
    static std::unique_ptr<PinPicture> stored(const Image& picture, const QString& id, QSize shown,
                                              PinWriter* writer, Timing timing = {});
    ~PinPicture() override;

    // While windows are being opened at launch, the restore workers leave a core to the UI
    // thread; afterwards they take every core.
    static void leaveACoreFree(bool leave);
    // Waits until all work of every picture has finished or the deadline passed; true when all
    // has.
    static bool waitForWork(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

    // The picture's size in points and in pixels, in full.
    QSizeF size() const { return m_size; }
    QSize pixels() const { return m_pixels; }

    bool hasPicture() const { return m_full || !m_shown.isNull() || !m_packed.isNull(); }
    bool isStored() const { return m_stored; }
    // A new picture's PNG has not been handed to the writer yet.
    bool isStoring() const;
    // The full picture, when memory holds it.
    std::optional<QImage> fullPicture() const;
    // The copy for the size shown, or the full picture while there is none.
    QImage shownPicture() const;
    bool isPacked() const { return m_shown.isNull() && !m_packed.isNull(); }

    // What to paint at `pixels`; asks for a copy of that size when it is not the one held.
    Painting paint(QSize pixels);

    // Hands the full picture to `use`: at once when memory holds it, otherwise on a later turn
    // once it has been read back from its file or has arrived; `failed` hears the file that could
    // not be read.
    void withFullPicture(std::function<void(const QImage&)> use,
                         std::function<void(const QString&)> failed);

    // Changes the picture: `change` gets the full picture (at once, or on a later turn once it is
    // read back) and makes the new one, which is shown at once and stored in place of the old.
    // Changes asked for meanwhile are made in turn on the newest picture; `done` hears each one
    // made, `failed` the file that could not be read back. `change` may run on a worker.
    // With `keepingOriginal` the picture as it was first is kept beside (marks); otherwise a
    // picture kept from before the marks gets the same change (a turn).
    using Change = std::function<QImage(const QImage&)>;
    void edit(Change change, std::function<void()> done, std::function<void(const QString&)> failed,
              bool keepingOriginal = false);
    // The picture before its marks is kept beside it.
    bool hasOriginal() const { return m_hasOriginal; }
    // Brings the picture before the marks back; `done` hears when it is shown, `failed` why not.
    void removeMarks(std::function<void()> done, std::function<void(const QString&)> failed);

    // The pin closes: nothing more is stored, and the file goes once what comes back from it has
    // been read.
    Kept close();

    // Keeps `png` as the picture before the marks (a pin reopened with its marks).
    void restoreOriginal(QByteArray png);

    // The file now holds the picture: memory need not. The writer says so; tests without one
    // say it themselves.
    void pictureStored();

signals:
    // There is something new to paint.
    void changed();
    // The pixels cannot be decoded: the pin has nothing to show.
    void lost();
    // A new picture's PNG could not be made: it will not be stored.
    void storingFailed(const QString& error);
    // A copy for the size shown could not be made; the one held stays, scaled.
    void copyFailed();

private:
    struct Storing;

    PinPicture(QSizeF size, QSize pixels, const QString& id, PinWriter* writer, Timing timing);
    // Runs `work` on `pool` (or the shared pool) and hands its result to `done` on this thread
    // unless the picture is gone by then.
    template <typename Result>
    void inBackground(std::function<Result()> work, std::function<void(PinPicture&, Result)> done,
                      bool restoring = false);
    void startStoring(const Image& source, bool showPixels);
    // Shows `full` in place of the picture and stores it over its file, with the picture before
    // the marks when one is to be written.
    void replace(QImage full, std::optional<QImage> original, Change originalChange);
    void applyEdits(QImage picture);
    // The full picture arrived; or a copy made for the size shown, with the full one in its file.
    void setPicture(QImage full);
    void setShownPicture(QImage shown);
    void wantShown(QSize pixels);
    void makeShown();
    void shownMade(quint64 request, std::optional<QImage> shown);
    // The full picture goes once the file holds it and the copy stands in for it.
    void releaseFull();
    void handOutFull();
    // Device pixels per point of the full picture as the pin shows it.
    qreal pictureRatio() const;
    // A new copy to paint; the packed one no longer matches it.
    void setShown(QImage shown);
    // Packs the copy once nobody has painted it for a while.
    void rest();
    void wakeUp();
    // The copy shown, made from the stored file or the full picture, goes to the display cache.
    void keepInCache();

    QSizeF m_size;
    QSize m_pixels;
    QString m_id;
    QString m_storedAt;
    PinWriter* m_writer = nullptr;
    bool m_stored = false;
    std::optional<QImage> m_full;
    QImage m_shown;
    PackedImage m_packed; // m_shown, or what it was before it was let go
    QTimer m_restTimer;
    QSize m_wanted;
    quint64 m_request = 0;
    QTimer m_idleTimer;
    Timing m_timing;
    // The copy has rested as long as a picture alone does.
    bool m_restedAlone = false;
    std::shared_ptr<Storing> m_storing;
    struct Edit {
        Change change;
        std::function<void()> done;
        bool keepingOriginal = false;
    };
    // Changes waiting for the full picture, the first one asked for it.
    std::vector<Edit> m_edits;
    bool m_hasOriginal = false;
    // What waits for pixels still on their way from the decoder.
    std::vector<std::function<void(const QImage&)>> m_waitingForFull;
};
