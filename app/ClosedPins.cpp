/*
 * Holds closed pins in memory, newest closing last, and makes the newest one into records and
 * pictures again on request. A pin comes in through keep(), which files it at once as a closing of
 * one, or collects it while a close-all is open; both ways end in add(), which trims the list to
 * its limits. reopenNewest() takes its closing out for good, so a picture that cannot be read back
 * then is not offered a second time.
 */
#include "app/ClosedPins.h"

#include "base/Image.h"
#include "pins/PinWindow.h"
#include "store/PinStore.h"

#include <algorithm>
#include <numeric>

namespace {

// Kept file bytes count as what they take decoded: a reopening decodes a whole closing at once,
// and that is the memory the budget bounds.
qint64 bytesOf(const ClosedPins::Closing& closing) {
    // The start value is a qint64 because std::accumulate sums in the type it is given.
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
    // The last closing is spared here even when it is over the budget alone: it is trimmed pin by
    // pin below.
    while (m_closings.size() > 1 && pictureBytes() > m_maxPictureBytes)
        m_closings.pop_front();
    Closing& newest = m_closings.back();
    // The sum is taken again after each erasure. With a budget of 200 MiB, pictures of 90, 80 and
    // 70 MiB lose the first and the other two stay. Notes free no memory and are stepped over.
    for (auto pin = newest.begin(); pin != newest.end() && bytesOf(newest) > m_maxPictureBytes;) {
        if (pin->hasPicture())
            pin = newest.erase(pin);
        else
            ++pin;
    }
    // A closing of one oversized picture is empty by now; left in, it would be offered with
    // nothing to reopen.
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

void ClosedPins::keep(PinWindow& window) {
    const PinRecord& record = window.record();
    std::optional<Pin> kept;
    if (PinPicture* picture = window.picture()) {
        PinPicture::Kept what = picture->close();
        if (!what.isEmpty())
            kept = Pin{record, std::move(what.picture), std::move(what.png), what.decodedBytes,
                       std::move(what.original)};
    } else if (record.kind == Kind::note) {
        kept = Pin{record, std::nullopt};
    }
    if (!kept)
        return;
    if (m_closingAll)
        m_closingAll->push_back(std::move(*kept));
    else
        add({std::move(*kept)});
}

void ClosedPins::beginClosingAll() {
    m_closingAll.emplace();
}

void ClosedPins::endClosingAll() {
    // The exchange ends the gathering before the pins are filed. A close-all that kept nothing is
    // dropped by add().
    if (m_closingAll)
        add(std::move(*std::exchange(m_closingAll, std::nullopt)));
}

std::vector<ClosedPins::Reopened>
ClosedPins::reopenNewest(const MakePicture& makePicture, const RatioAt& ratioAt,
                         const std::function<void(const QString&)>& unreadable) {
    std::vector<Reopened> reopened;
    // A pin comes back with its marks, and the picture before them when it was kept.
    const auto withOriginal = [](const Pin& pin, std::unique_ptr<PinPicture> picture) {
        if (picture && pin.original.valid()) {
            if (const std::optional<QByteArray>& original = pin.original.get())
                picture->restoreOriginal(*original);
        }
        return picture;
    };
    for (Pin& pin : takeNewest()) {
        if (pin.png.valid()) {
            // Waits here if the file is still being read back.
            const std::optional<QByteArray>& png = pin.png.get();
            const std::optional<Image> picture = png ? Image::fromData(*png) : std::nullopt;
            if (!picture || !picture->isValid()) {
                unreadable(PinStore::imagePath(pin.record.id));
                continue;
            }
            // Measured against the screen it stands on, as when it was pinned.
            reopened.push_back(
                {pin.record,
                 withOriginal(pin, makePicture(picture->shownAt(ratioAt(pin.record.frame)),
                                               pin.record.id))});
        } else if (pin.picture) {
            // Its file was deleted on close: the picture is stored again.
            reopened.push_back(
                {pin.record,
                 withOriginal(pin, makePicture(Image(std::move(*pin.picture)), pin.record.id))});
        } else {
            // A note has no picture to make: its record holds all of it.
            reopened.push_back({pin.record, nullptr});
        }
    }
    return reopened;
}
