// The window display of a program built without one (HZ_WINDOW=OFF, or a
// test or benchmark that needs none): it never opens, so HZ_DISPLAY=window
// fails as a missing desktop does, with a message that says why.
#include "platform/graphics/graphics_internal.h"

namespace {

bool refuseWindow(Screen&, DisplayWait, std::string* reason) {
    *reason = "cannot open a display: this program was built without its window; HZ_DISPLAY=headless runs it headless";
    return false;
}

}  // namespace

const bool windowBuiltIn = false;

void windowMessageBox(const char*, const char*) {}

const Display windowDisplay = unopenableDisplay(refuseWindow);
