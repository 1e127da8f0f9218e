#pragma once

#include <QLoggingCategory>

// Diagnostics of the update feed and its checker, under "tavrin.update": warnings and information
// reach stderr, debug messages only with QT_LOGGING_RULES="tavrin.update.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
