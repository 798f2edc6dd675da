// The executable that owns the tests' precompiled header; it only exists to build it.
int main() { return 0; }
