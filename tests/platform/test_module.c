/* A tiny module for the loader tests: one function, one counter. */
__attribute__((visibility("default"))) int kw_test_module_value = 41;

__attribute__((visibility("default"))) int KwTestModuleAnswer(void) { return ++kw_test_module_value; }

#include "kw_version.h"

KW_VERSION_RECORD(2, 5, 7, 1234, 0x2B);
