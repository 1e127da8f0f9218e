#pragma once

#include <QLoggingCategory>

// Diagnostics of the pins on disk, under "tavrin.store": warnings and information reach stderr,
// debug messages only with QT_LOGGING_RULES="tavrin.store.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcStore)
