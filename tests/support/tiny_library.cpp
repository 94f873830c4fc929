// A shared library and nothing more: the program check must refuse it although it is an
// ELF file of type ET_DYN for this machine, like a position-independent executable.
extern "C" int seo5_tiny_library_answer() { return 42; }
