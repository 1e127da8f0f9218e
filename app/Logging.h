#pragma once

#include <QLoggingCategory>

// Diagnostics of the controller, the command line and the requests, under "tavrin.app": warnings
// and information reach stderr, debug messages only with QT_LOGGING_RULES="tavrin.app.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcApp)
