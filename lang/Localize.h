#pragma once

#include "base/Format.h"

#include <QString>

// Every user-visible text passes through these: the Vietnamese text is the key, the text of
// the current language comes out. The Vietnamese table gives only the keys that need other
// words on this desktop; every other key is its own Vietnamese text.
QString L(const QString& key);
QString formatLocalized(const QString& format, std::span<const FormatArg> args);

template <typename... Args>
requires(sizeof...(Args) > 0) QString L(const QString& format, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)...};
    return formatLocalized(format, list);
}

// A counted message: the "#one" entry when the count is exactly 1 and the table has one.
QString LN(const QString& key, qint64 count);
