#include "store/Logging.h"

// Debug messages are off until asked for; information and warnings are on.
Q_LOGGING_CATEGORY(lcStore, "tavrin.store", QtInfoMsg)
