#include "pins/Logging.h"

Q_LOGGING_CATEGORY(lcPins, "tavrin.pins")
