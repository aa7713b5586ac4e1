// The one routine through which hzedit and hzfont talk to the mouse driver.
//
// The driver is reset at the first call; until a reset reports a mouse,
// every call tries the reset again and does nothing else.
#pragma once

#include <cstdint>

// -1 until a mouse has been found, then the x of the last sample taken with
// the left or right button down (screen pixels in the editor, 8 units a text
// cell in hzfont).
extern int16_t mouseX;
extern int16_t mouseY;  // the y of that same sample; 0 at start

// Issues driver service 1 (show), 2 (hide) or 3 (read). Returns 1 only for
// service 3 with the left or right button down, after storing the position;
// 0 otherwise. The middle button alone counts as no button.
int16_t mouseService(int service);
