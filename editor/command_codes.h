// The CommandCode the reader hands the command loop, one value per key,
// click and menu item; command_loop.cpp's table says what each does.
//   -32768 .. -256  a two-byte character, its lead byte in the low half (a
//                   glyph picked in the palette, or two high key bytes)
//   -255 .. -21     never given
//   -20 .. -2       the 19 menu commands (seven also from extended keys)
//   -1              the empty tenth place of menu row 2
//   1               a click in the text area, which has already moved the cursor
//   2 .. 31         the control keys (Ctrl-F, Backspace, Enter, Ctrl-R, Ctrl-Z, Esc)
//   32 .. 255       a one-byte character
//   256             the window was asked to close
#pragma once

#include <cstdint>
#include <iterator>

#include "font/font_file.h"
#include "platform/keyboard.h"

using CommandCode = int16_t;

// Two menu rows of ten places: place p gives menuRow1First + p or
// menuRow2First + p.
enum MenuCode : CommandCode {
    menuSave = -20, menuQuit, menuSearch, menuJump, menuLeft, menuRight, menuUp, menuDown, menuHome, menuEnd,
    menuPgup, menuPgdn, menuDel, menuCopy, menuPaste, menuHpjet, menuEpson, menuCprev, menuCnext,
    menuEmptyPlace,  // the tenth place of row 2, which has no label
};
constexpr int menuPlaces = 10;  // places a menu row has
constexpr CommandCode menuRow1First = menuSave;
constexpr CommandCode menuRow2First = menuPgup;
static_assert(menuRow2First == menuRow1First + menuPlaces && menuEmptyPlace == menuRow2First + menuPlaces - 1 &&
                  menuEmptyPlace == -1,
              "the menu codes run from -20 to -1, ten a row");

constexpr CommandCode menuCodeAt(int row, int place) {
    return static_cast<CommandCode>((row == 2 ? menuRow2First : menuRow1First) + place);
}
constexpr int menuRowOf(CommandCode code) { return code < menuRow2First ? 1 : 2; }
constexpr int menuPlaceOf(CommandCode code) { return code - (code < menuRow2First ? menuRow1First : menuRow2First); }

// In the order of their places.
struct MenuLabel {
    CommandCode code;
    const char* label;
};
constexpr MenuLabel menuLabels[] = {
    {menuSave, "Save"},   {menuQuit, "Quit"},   {menuSearch, "Search"}, {menuJump, "Jump"},   {menuLeft, "Left"},
    {menuRight, "Right"}, {menuUp, "Up"},       {menuDown, "Down"},     {menuHome, "Home"},   {menuEnd, "End"},
    {menuPgup, "Pgup"},   {menuPgdn, "Pgdn"},   {menuDel, "Del"},       {menuCopy, "Copy"},   {menuPaste, "Paste"},
    {menuHpjet, "Hpjet"}, {menuEpson, "Epson"}, {menuCprev, "Cprev"},   {menuCnext, "Cnext"},
};
static_assert(std::size(menuLabels) == 19, "19 menu commands, each with its label");

// The command reader's own events.
constexpr CommandCode textClickCode = 1;       // a click in the text area moved the edit cursor
constexpr CommandCode closeRequestCode = 256;  // beyond every key byte

// One-byte characters: the key bytes from 32 on, inserted as they are.
constexpr CommandCode firstOneByteCharacter = 32;
constexpr CommandCode lastOneByteCharacter = 255;

// The lead byte sits in the low half, as a glyph pick gives it; the loop
// inserts the low byte first.
constexpr CommandCode packCharacter(HanziCode c) {
    return static_cast<CommandCode>(static_cast<uint16_t>(c.trail << 8 | c.lead));
}
constexpr bool isTwoByteCharacter(CommandCode code) { return code < -255; }
constexpr HanziCode unpackCharacter(CommandCode code) {
    auto word = static_cast<uint16_t>(code);
    return HanziCode{static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}
static_assert(packCharacter(HanziCode{0xA9, 0xA1}) == -24151 && unpackCharacter(-24144).lead == 0xB0,
              "glyph 0 picks as -24151, the first hanzi comes back lead byte first");
