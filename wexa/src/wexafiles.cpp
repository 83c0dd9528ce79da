#include "wexautils.h"

// Recursive copy and delete of files and folders: see wexautils.h.
