#pragma once

#include <cstdint>
#include <functional>
#include <memory>

// System-wide key combinations. Key codes are the virtual key codes of Apple keyboards
// (35 = P, 17 = T) and modifier masks the classic Mac modifier bits (0x1000 control, 0x0800
// option, 0x0200 shift, 0x0100 command), so callers name keys the same on every platform; each
// backend maps them to its own keys. One backend per windowing system; one that cannot grab keys
// (no X11 display) refuses every grab.
class HotKeyGrabber {
public:
    using PressHandler = std::function<void(uint32_t id)>;

    static constexpr uint32_t ControlKey = 0x1000;
    static constexpr uint32_t OptionKey = 0x0800;
    static constexpr uint32_t ShiftKey = 0x0200;
    static constexpr uint32_t CommandKey = 0x0100;

    virtual ~HotKeyGrabber() = default;

    // The backend chosen at build time for the running platform.
    static std::unique_ptr<HotKeyGrabber> create();

    // Called from inside event handling, with the id of the grab, for each press of a grabbed
    // combination. Releases and the repeats of a held key are not reported.
    virtual void setPressHandler(PressHandler handler) = 0;

    // Takes the combination for the whole desktop under `id`; false when the system refuses it
    // (another client holds it, the key has no equivalent here) or it is already grabbed here.
    // A refused grab leaves nothing behind.
    virtual bool grab(uint32_t id, uint32_t keyCode, uint32_t modifiers) = 0;

    // Gives the combination grabbed under `id` back; an unknown id is ignored.
    virtual void release(uint32_t id) = 0;
};
