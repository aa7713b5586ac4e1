// The editor's keyboard: whatever the display of the graphics mode delivers
// (the window's keys, or the headless input script).
#include "platform/keyboard.h"

#include "platform/graphics/graphics_internal.h"

bool keyWaiting() { return activeDisplay().keyWaiting(); }

int readKey() { return activeDisplay().readKey(); }
