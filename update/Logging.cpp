#include "update/Logging.h"

// Debug messages are off until asked for; information and warnings are on.
Q_LOGGING_CATEGORY(lcUpdate, "tavrin.update", QtInfoMsg)
