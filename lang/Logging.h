#pragma once

#include <QLoggingCategory>

// Diagnostics of the languages and their tables, under "tavrin.lang": warnings and information
// reach stderr, debug messages only with QT_LOGGING_RULES="tavrin.lang.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcLang)
