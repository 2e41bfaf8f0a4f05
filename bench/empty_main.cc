// The cheapest C++ process: what starting any program costs on this machine,
// against which `quillo version` is measured.
int main() { return 0; }
