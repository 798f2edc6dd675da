/* The test program carries the project's own version record, as our modules do. */
#include "kw_version.h"

KW_PROJECT_VERSION_RECORD(0);
