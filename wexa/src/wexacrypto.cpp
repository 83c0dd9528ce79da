#include "wexautils.h"

// AES helpers: see wexautils.h for the format.
