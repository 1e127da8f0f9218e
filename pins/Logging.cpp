#include "pins/Logging.h"

// Debug messages are off until asked for; information and warnings are on.
Q_LOGGING_CATEGORY(lcPins, "tavrin.pins", QtInfoMsg)
