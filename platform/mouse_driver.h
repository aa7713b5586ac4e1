// The mouse driver's services 0 to 3, as the programs call them.
//
// Which mouse a program has is fixed by what it links: the editor's (window
// pointer or input script) or the text console's (terminal mouse reports).
// HZ_MOUSE=none makes the reset report no mouse.
#pragma once

struct MouseState {
    int buttons;  // bit 0 left, bit 1 right, bit 2 middle
    int x;        // horizontal position, in the driver's units
    int y;        // vertical position
};

enum MouseServiceNumber { mouseReset = 0, mouseShow = 1, mouseHide = 2, mouseRead = 3 };

// Service 0 returns true when a mouse is present; service 3 fills `state`.
// Services 1 and 2 show and hide the pointer. `state` may be null except for
// service 3.
bool mouseDriver(int service, MouseState* state);
