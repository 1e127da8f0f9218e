#pragma once

#include <QKeyCombination>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// System-wide key combinations, named as Qt names keys (Qt::CTRL | Qt::ALT | Qt::Key_P); each
// backend maps them to its own keys. One backend per windowing system; one that cannot grab keys
// (no X11 display) refuses every grab.
class HotKeyGrabber {
public:
    using PressHandler = std::function<void(uint32_t id)>;

    virtual ~HotKeyGrabber() = default;

    // The backend chosen at build time for the running platform.
    static std::unique_ptr<HotKeyGrabber> create();

    // Called from inside event handling, with the id of the grab, for each press of a grabbed
    // combination. Releases and the repeats of a held key are not reported.
    virtual void setPressHandler(PressHandler handler) = 0;

    // Why a combination could not be taken.
    enum class Refusal {
        heldElsewhere, // another program holds it
        heldHere,      // already taken here under another id
        noSuchKey,     // the keyboard has no key for it, or a modifier has no equivalent
        unavailable,   // no key grabs at all here (no display), or the system failed
    };

    // Takes the combination for the whole desktop under `id`; nothing when taken, otherwise why
    // not. A refused grab leaves nothing behind.
    [[nodiscard]] virtual std::optional<Refusal> grab(uint32_t id, QKeyCombination keys) = 0;

    // Gives the combination grabbed under `id` back; an unknown id is ignored.
    virtual void release(uint32_t id) = 0;
};
