// The browser display of a native program: it never opens, so
// HZ_DISPLAY=browser fails with a message that says where it exists.
#include "platform/graphics/graphics_internal.h"

namespace {

bool refuseBrowser(Screen&, DisplayWait, std::string* reason) {
    *reason = "cannot open a display: the browser display exists in the web page only (make web)";
    return false;
}

}  // namespace

const Display browserDisplay = unopenableDisplay(refuseBrowser);
