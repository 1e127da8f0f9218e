#pragma once

#include "pins/PinPicture.h"
#include "store/PinRecord.h"

#include <QByteArray>
#include <QImage>

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class PinWindow;

// The pins closed during this run, so a mistaken close can be taken back. A closing is one pin,
// or every pin of a close-all; the newest closings are kept, within a count and a budget of
// picture memory.
class ClosedPins final {
public:
    struct Pin {
        PinRecord record;
        std::optional<QImage> picture; // for an image pin
        // Or, for an image pin that kept only a copy of its picture in memory, the bytes of the
        // file it was stored in, being read back as it closed, and what they take decoded.
        std::shared_future<std::optional<QByteArray>> png = {};
        qint64 decodedBytes = 0;
        // The bytes of the picture before its marks, when one was kept.
        std::shared_future<std::optional<QByteArray>> original = {};
        bool hasPicture() const { return picture || png.valid(); }
    };
    using Closing = std::vector<Pin>;

    static constexpr std::size_t defaultMaxClosings = 10;
    static constexpr qint64 defaultMaxPictureBytes = 200LL * 1024 * 1024;

    explicit ClosedPins(std::size_t maxClosings = defaultMaxClosings,
                        qint64 maxPictureBytes = defaultMaxPictureBytes);

    // A pin made again from what was kept: its picture stores itself again.
    struct Reopened {
        PinRecord record;
        std::unique_ptr<PinPicture> picture;
    };
    // Makes a kept picture again for the pin `id`: from its file's bytes (stored again unchanged)
    // or from its pixels.
    using MakePicture = std::function<std::unique_ptr<PinPicture>(const Image&, const QString& id)>;
    // The device pixels per point of the screen a stored frame stands on.
    using RatioAt = std::function<qreal(const QRectF& frame)>;

    // Keeps what `window` needs to come back as it closes: a note's record, an image pin's
    // picture; an image pin whose pixels never arrived has nothing to show and is not kept.
    // Between beginClosingAll() and endClosingAll() the pins closed come back together.
    void keep(PinWindow& window);
    void beginClosingAll();
    void endClosingAll();

    // The pins of the newest closing, made again. A picture whose file could not be read back is
    // left out, its path given to `unreadable`.
    std::vector<Reopened> reopenNewest(const MakePicture& makePicture, const RatioAt& ratioAt,
                                       const std::function<void(const QString&)>& unreadable);

    // Keeps a closing as the newest. The oldest closings go while there are too many or their
    // pictures take too much memory; when the newest alone is over the budget, its first-closed
    // image pins go.
    void add(Closing closing);
    // The newest closing, taken out; empty when there is none.
    Closing takeNewest();
    bool isEmpty() const { return m_closings.empty(); }
    std::size_t size() const { return m_closings.size(); }
    // The pins of the newest closing; 0 when there is none.
    std::size_t newestSize() const { return m_closings.empty() ? 0 : m_closings.back().size(); }
    qint64 pictureBytes() const;

private:
    std::deque<Closing> m_closings;
    // Gathers the pins of a close-all, which come back together.
    std::optional<Closing> m_closingAll;
    std::size_t m_maxClosings;
    qint64 m_maxPictureBytes;
};
