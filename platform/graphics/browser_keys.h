// The web page's keys as DOS key bytes. The page names a key as the
// browser's keyboard events do (KeyboardEvent.key: "ArrowUp", "F1", "Enter",
// "a"), with the state of Ctrl and Alt. Keys that type text give nothing
// here: their text comes through the page's text field, as the window's
// comes through the system's text input, so the layout and the input method
// stay the user's own.
#pragma once

#include <cstdint>
#include <string_view>

// The key bytes of `key` (an extended key's 0 and scan code, a control
// byte), at most two, in `bytes`; returns how many (0: the key is text, or
// nothing the editor reads).
int browserKeyBytes(std::string_view key, bool ctrl, bool alt, uint8_t bytes[2]);
