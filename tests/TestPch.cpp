// Holds the test framework's precompiled header that every test program reuses.
int main() { return 0; }
