#pragma once

// Everything Tavrin does on request, whoever asks: a hot key, the command line, the tray menu or
// the desktop's shortcuts. The first five can have a global hot key.
enum class Action {
    pinClipboard,
    pinArea,
    newNote,
    openMenu,
    focusNextPin,
    pinFiles,
    toggleHidden,
    clickThroughOff,
    closeAll,
    reopenClosed,
};
