#include "app/Logging.h"

// Debug messages are off until asked for; information and warnings are on.
Q_LOGGING_CATEGORY(lcApp, "tavrin.app", QtInfoMsg)
