#include "system/LoginItem.h"

#include "platform/Autostart.h"

namespace LoginItem {

QString entryPath() {
    return Autostart::create()->location();
}

bool isEnabled() {
    return Autostart::create()->isEnabled();
}

std::optional<QString> set(bool enabled) {
    return Autostart::create()->setEnabled(enabled);
}

} // namespace LoginItem
