#pragma once

#include <QLoggingCategory>

// Diagnostics of the desktop backend and the settings, under "tavrin.platform": warnings and
// information reach stderr, debug messages only with QT_LOGGING_RULES="tavrin.platform.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
