#pragma once

#include <QLoggingCategory>

// Diagnostics of the hot keys and launch at login, under "tavrin.system": warnings and information
// reach stderr, debug messages only with QT_LOGGING_RULES="tavrin.system.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcSystem)
