/*
 * Maps console bytes to UTF-8 through one table for 128 and up, while lower bytes pass unchanged.
 * The table serves both the single-byte lookup and the bulk append; the terminal check tells
 * callers whether to convert at all.
 */
#include "platform/console/cp437.h"

#include <unistd.h>

#include <clocale>
#include <cstring>
#include <langinfo.h>

// Bytes 128 to 255 of code page 437 in UTF-8.
static const char* const upperHalf[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",  // 128-143
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",  // 144-159
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",  // 160-175
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",  // 176-191
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",  // 192-207
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",  // 208-223
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",  // 224-239
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",  // 240-255
};

const char* cp437ToUtf8(uint8_t b) {
    // Static storage starts zeroed, so each slot's second byte stays the terminator, and a
    // returned pointer remains valid after later calls.
    static char ascii[128][2];
    // Byte 178 reads entry 50, "▓".
    if (b >= 128) return upperHalf[b - 128];
    ascii[b][0] = static_cast<char>(b);
    return ascii[b];
}

bool consoleWantsUtf8() {
    if (!::isatty(STDOUT_FILENO)) return false;
    // Programs start in the "C" locale; without this call nl_langinfo would describe that one.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

void appendConsoleBytes(std::string& out, const uint8_t* bytes, size_t size, bool utf8) {
    if (!utf8) {
        out.append(reinterpret_cast<const char*>(bytes), size);
        return;
    }
    for (size_t i = 0; i < size; ++i) {
        // push_back keeps a zero byte, which appending as a C string would lose.
        if (bytes[i] < 128) out.push_back(static_cast<char>(bytes[i]));
        else out.append(upperHalf[bytes[i] - 128]);
    }
}
