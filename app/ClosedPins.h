#pragma once

#include "store/PinRecord.h"

#include <QByteArray>
#include <QImage>

#include <deque>
#include <future>
#include <optional>
#include <vector>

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
        bool hasPicture() const { return picture || png.valid(); }
    };
    using Closing = std::vector<Pin>;

    static constexpr std::size_t defaultMaxClosings = 10;
    static constexpr qint64 defaultMaxPictureBytes = 200LL * 1024 * 1024;

    explicit ClosedPins(std::size_t maxClosings = defaultMaxClosings,
                        qint64 maxPictureBytes = defaultMaxPictureBytes);

    // Keeps a closing as the newest. The oldest closings go while there are too many or their
    // pictures take too much memory; when the newest alone is over the budget, its first-closed
    // image pins go.
    void add(Closing closing);
    // The newest closing, taken out; empty when there is none.
    Closing takeNewest();
    bool isEmpty() const { return m_closings.empty(); }
    std::size_t size() const { return m_closings.size(); }
    qint64 pictureBytes() const;

private:
    std::deque<Closing> m_closings;
    std::size_t m_maxClosings;
    qint64 m_maxPictureBytes;
};
