// The text's own codes: a two-byte code for each character of a text that is
// beyond the GB2312 set (traditional 體, é, ©, €, emoji, a CR or Ctrl-Z kept
// as a character), so that the editor's byte model holds it as it holds any
// Chinese character. The first one met takes 0x81A1, the next 0x81A2, and so
// on through leads 0x81..0xA0 and trails 0xA1..0xFE: none is a code of the
// set. The table belongs to the text: each entry keeps the character it shows
// and the bytes it is written back as, in the file's own encoding.
//
// Order of calls: clearOwnCodes with the text; takeOwnCode as its characters
// are read or typed; ownCodeEntry to show or write one. Nothing here
// allocates, so the editor's rescue on a signal may write through it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/hanzi_code.h"

constexpr uint8_t firstOwnLead = 0x81;
constexpr uint8_t lastOwnLead = 0xA0;
constexpr int ownCodeCapacity = (lastOwnLead - firstOwnLead + 1) * cellsPerRow;
static_assert(ownCodeCapacity == 3008, "32 rows of 94");
static_assert(lastOwnLead < firstCell, "no own code is a code of the set");

// The characters a CR and a Ctrl-Z show as when they are kept in the text.
constexpr uint32_t shownCarriageReturn = 0x240D;  // ␍
constexpr uint32_t shownEndOfText = 0x241A;       // ␚

// The bytes a character is written as, the first in the lowest byte.
struct WrittenForm {
    uint32_t bytes;
    uint8_t length;  // 1..4
};

struct OwnCodes {
    uint16_t count = 0;                         // codes taken, in order of first appearance
    uint32_t character[ownCodeCapacity] = {};   // what each code shows
    WrittenForm form[ownCodeCapacity] = {};     // what each code is written as
    static constexpr size_t slotCount = 8192;   // a power of two, over twice the capacity
    uint16_t slot[slotCount] = {};              // by written form: index + 1, 0 when empty
};

void clearOwnCodes(OwnCodes& own);

inline bool isOwnCode(uint8_t lead, uint8_t trail) {
    return lead >= firstOwnLead && lead <= lastOwnLead && trail >= firstCell && trail <= lastCell;
}

// The code of the character written as `form`: the one it already has, or
// the next free one. False when all 3008 are taken by other forms.
bool takeOwnCode(OwnCodes& own, uint32_t character, WrittenForm form, HanziCode& code);

// The index of a held own code, -1 for a code that is none or not held.
int ownCodeIndex(const OwnCodes& own, uint8_t lead, uint8_t trail);
