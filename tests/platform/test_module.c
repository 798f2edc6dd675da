/* A tiny module for the loader tests: one function, one counter. */
__attribute__((visibility("default"))) int kw_test_module_value = 41;

__attribute__((visibility("default"))) int KwTestModuleAnswer(void) { return ++kw_test_module_value; }
