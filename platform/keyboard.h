// The keyboard as the programs know it: DOS key bytes. A character key gives
// its byte; an extended key gives 0 and then its scan code (Up 72, Down 80,
// Left 75, Right 77, PgUp 73, PgDn 81, Home 71, End 79, Ins 82, Del 83,
// F1..F10 59..68). Enter 13, Ctrl-Enter 10, Backspace 8, Tab 9, Esc 27, Ctrl
// with a letter its control byte.
//
// Which keyboard a program has is fixed by what it links: the editor's
// (window or headless input script) or the text console's.
#pragma once

bool keyWaiting();  // a key byte can be read now; consumes nothing
int readKey();      // the next key byte, 0 to 255; waits for one
