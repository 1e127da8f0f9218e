/*
 * Passes each question about launch at login to an Autostart object obtained anew, so the calls
 * share no state here. set() turns the reason of a failure into a sentence in the current
 * language.
 */
#include "system/LoginItem.h"

#include "lang/Localize.h"
#include "platform/Autostart.h"

namespace LoginItem {

QString entryPath() {
    return Autostart::create()->location();
}

bool isEnabled() {
    return Autostart::create()->isEnabled();
}

std::optional<QString> set(bool enabled) {
    const std::optional<Autostart::Failure> failure = Autostart::create()->setEnabled(enabled);
    if (!failure)
        return std::nullopt;
    switch (failure->reason) {
    case Autostart::Failure::Reason::otherProgram:
        return L("mục %@ khởi động một chương trình khác", failure->path);
    case Autostart::Failure::Reason::noProgram:
        return L("không tìm thấy chương trình đang chạy");
    case Autostart::Failure::Reason::notAFile:
        return L("%@ không phải là một tệp thông thường", failure->path);
    case Autostart::Failure::Reason::system:
        // Leads to the last return, which pairs the path with the system's own error text.
        break;
    }
    return L("%@: %@", failure->path, failure->detail);
}

} // namespace LoginItem
