// Modules in the place of hz-pdf-print.so that a program must refuse: built
// with HZ_STAND_IN_VERSION, a module of another version of the interface;
// without it, a shared object that has no entry at all.
#include "platform/pdf_print_module.h"

#ifdef HZ_STAND_IN_VERSION

namespace {
constexpr HzPdfPrintModule table = {HZ_STAND_IN_VERSION, nullptr, nullptr, nullptr, nullptr, nullptr};
}

extern "C" __attribute__((visibility("default"))) const HzPdfPrintModule* hzPdfPrintModule() { return &table; }

#else

extern "C" __attribute__((visibility("default"))) int notTheEntry() { return 0; }

#endif
