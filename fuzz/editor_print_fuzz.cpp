// The editor's target with its prints (Hpjet and Epson, two a run), which
// read the whole screen back and so run apart from the faster target
// without them; the commands, the properties and the corpus are the same.
#define HZ_FUZZ_EDITOR_PRINTS
#include "fuzz/editor_fuzz.cpp"
