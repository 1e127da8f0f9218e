#include "app/ClosedPins.h"

#include <algorithm>
#include <numeric>

namespace {

qint64 bytesOf(const ClosedPins::Closing& closing) {
    return std::accumulate(
        closing.begin(), closing.end(), qint64(0), [](qint64 sum, const ClosedPins::Pin& pin) {
            return sum + (pin.picture ? pin.picture->sizeInBytes() : pin.decodedBytes);
        });
}

} // namespace

ClosedPins::ClosedPins(std::size_t maxClosings, qint64 maxPictureBytes)
    : m_maxClosings(maxClosings), m_maxPictureBytes(maxPictureBytes) {}

void ClosedPins::add(Closing closing) {
    if (closing.empty())
        return;
    m_closings.push_back(std::move(closing));
    while (m_closings.size() > m_maxClosings)
        m_closings.pop_front();
    while (m_closings.size() > 1 && pictureBytes() > m_maxPictureBytes)
        m_closings.pop_front();
    Closing& newest = m_closings.back();
    for (auto pin = newest.begin(); pin != newest.end() && bytesOf(newest) > m_maxPictureBytes;) {
        if (pin->hasPicture())
            pin = newest.erase(pin);
        else
            ++pin;
    }
    if (newest.empty())
        m_closings.pop_back();
}

ClosedPins::Closing ClosedPins::takeNewest() {
    if (m_closings.empty())
        return {};
    Closing newest = std::move(m_closings.back());
    m_closings.pop_back();
    return newest;
}

qint64 ClosedPins::pictureBytes() const {
    return std::accumulate(
        m_closings.begin(), m_closings.end(), qint64(0),
        [](qint64 sum, const Closing& closing) { return sum + bytesOf(closing); });
}
