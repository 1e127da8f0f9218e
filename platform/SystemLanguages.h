#pragma once

#include <QStringList>

namespace SystemLanguages {

// The user's preferred languages, most preferred first: the entries of LANGUAGE, then the
// messages locale (LC_ALL, else LC_MESSAGES, else LANG). "C" and "POSIX" name no language.
QStringList preferred();

} // namespace SystemLanguages
