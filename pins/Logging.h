#pragma once

#include <QLoggingCategory>

// Diagnostics of the pin windows, under "tavrin.pins": warnings and information reach stderr, debug
// messages only with QT_LOGGING_RULES="tavrin.pins.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcPins)
