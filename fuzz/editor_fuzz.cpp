// The editor's core on the headless display: a small text, loaded from a
// file as hzedit loads it, edited by a sequence of commands (keys, clicks in
// the menu, the glyph strip, the ruler and the text, drags), each taken
// through the command reader from the input script and carried out by the
// command loop's dispatch.
//
// Input: a byte of settings (the adapter, HZ_ENCODING's mode), a byte
// giving the text's length in 4-byte steps, the text, then the commands,
// each a kind byte and the bytes it needs (see takeCommand). Each command
// becomes the input-script lines that make the command reader return
// exactly once; should the script run out under the reader all the same,
// the editor's input end hook makes that a finding.
//
// Properties, after every command: the text ends inside the buffer, its
// sentinel stands, the cursor stands on a character of the text (never past
// `end`) in the column the layout gives that character, the clipboard holds
// at most its 200 bytes and the strip starts on a page. A print (in the
// target editor_print only) reads back as a printer stream without a fault.
// Save, and the end of the commands, write the text (or leave an unchanged
// one's file); read back in the encoding it was written in, it is the text
// again in GB2312, and outside it the file written once more is the same
// bytes. A save fails only for a text
// that UTF-8 cannot write, and then leaves the file as it was.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/command_codes.h"
#include "editor/command_input.h"
#include "editor/command_loop.h"
#include "editor/editor_state.h"
#include "platform/mouse_service.h"
#include "editor/recovery.h"
#include "editor/screen.h"
#include "editor/screen_layout.h"
#include "editor/text_file.h"
#include "font/glyph_cache.h"
#include "text/own_codes.h"
#include "text/text_encoding.h"
#include "fuzz/fuzz_support.h"
#include "pages/printer_commands.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/graphics_internal.h"
#include "platform/graphics/graphics_test_hooks.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

namespace {

constexpr size_t mostCommands = 32;
// A print reads the whole screen back, pixel by pixel, and costs more than
// all the rest of a run: the target editor_print (this file, with
// HZ_FUZZ_EDITOR_PRINTS) takes two a run, this one none, so that it runs
// fast enough to try thousands of command sequences a second.
#ifdef HZ_FUZZ_EDITOR_PRINTS
constexpr int printsPerRun = 2;
#else
constexpr int printsPerRun = 0;
#endif
constexpr int fontGlyphs = 7426;  // as many as CCLIB.16 holds, so the strip and the ruler span a whole font

EditorState editor;    // the editor, as hzedit has its one
EditorState reloaded;  // a saved text, read back

std::string textPath, scriptPath, printerPath;
int printsLeft = 0;  // print commands this run may still take

// ---- Commands as input-script lines ----

const char* const adapters[] = {"vga", "ega", "other", "vga"};
const EncodingMode modes[] = {EncodingMode::gb2312, EncodingMode::automatic, EncodingMode::utf8,
                              EncodingMode::gb2312};
EncodingMode mode = EncodingMode::gb2312;  // this run's
bool noHint = false;  // auto read the text byte for byte, as ASCII, and writes it as UTF-8
const uint8_t knownScans[] = {scanUp, scanPgUp, scanLeft, scanRight, scanDown, scanPgDn, scanDel};
constexpr int textTopY = textTop;

void click(std::string& script, int x, int y, bool right) {
    script += "click " + std::to_string(x) + " " + std::to_string(y) + (right ? " right\n" : "\n");
}

// A place whose click makes the reader return: a menu place, a glyph of the
// strip, or the text area.
void returningClick(std::string& script, FuzzBytes& in) {
    const uint8_t where = in.byte(), x = in.byte();
    const int px = x * 640 / 256 + where % 2;
    switch (where / 2 % 3) {
    case 0: {
        // Not Search or Jump, which would read more than this click.
        const int y = menuRow1Y + where / 6 % 16;
        const int place = px / menuPlaceWidth;
        const bool readsMore = y < menuRow2Y && (place == menuPlaceOf(menuSearch) || place == menuPlaceOf(menuJump));
        const bool prints = y >= menuRow2Y && (place == menuPlaceOf(menuHpjet) || place == menuPlaceOf(menuEpson));
        bool printTaken = false;
        if (prints && printsLeft > 0) {
            --printsLeft;
            printTaken = true;
        }
        click(script, readsMore || (prints && !printTaken) ? px + 2 * menuPlaceWidth : px, y, where & 0x80);
        break;
    }
    case 1: click(script, px, paletteY - 4 + where / 6 % 32, where & 0x80); break;
    default: click(script, px, textTopY + in.byte() * 2, where & 0x80); break;
    }
}

// Takes the next command from the bytes as the script lines that make the
// reader return once for it (a menu command may read more: Jump a key,
// Search a command of its own; a click on the ruler waits for the next
// command). A command `nested` inside another one is read by the reader
// alone, not carried out, so it is none of those. Returns whether a command
// was taken.
bool takeCommand(std::string& script, FuzzBytes& in, bool nested = false) {
    if (in.size == 0) return false;
    uint8_t kind = in.byte();
    if (nested && kind % 8 == 4) kind = 5;
    if (nested && kind % 8 == 7) kind &= 0x7F;
    switch (kind % 8) {
    case 0:
    case 1:
    case 2:
    case 3: {  // a key
        const uint8_t b = in.byte();
        if (b == keyExtended) {
            script += "key 0 " + std::to_string(knownScans[in.byte() % std::size(knownScans)]) + "\n";
        } else if (b >= 0x80) {
            // A high byte and its partner; one that is none is followed by
            // an ASCII key, which the reader then returns.
            const uint8_t p = in.byte();
            const int partner = p >= 0x80 && p < 0xFF ? p : (p & 0x7F) == 0 ? 'a' : (p & 0x7F);
            script += "key " + std::to_string(b) + " " + std::to_string(partner) + "\n";
        } else {
            script += "key " + std::to_string(b) + "\n";
        }
        return true;
    }
    case 4: {  // a menu command
        const uint8_t place = in.byte();
        CommandCode code = menuCodeAt(place % 2 + 1, place / 2 % menuPlaces);
        if (code == menuHpjet || code == menuEpson) {
            // A print reads the whole screen back, pixel by pixel, for each
            // screenful: more than two a run only slow the fuzzing down.
            if (printsLeft == 0) code = menuEmptyPlace;
            else --printsLeft;
        }
        click(script, menuPlaceWidth * menuPlaceOf(code) + place % menuPlaceWidth / 2,
              menuRowOf(code) == 1 ? menuRow1Y : menuRow2Y, false);
        if (code == menuJump) script += "key " + std::to_string(in.byte()) + "\n";
        if (code == menuSearch && !takeCommand(script, in, true)) script += "key 97\n";
        return true;
    }
    case 5:  // a glyph of the strip, or the text
    case 6: returningClick(script, in); return true;
    default: {
        if (kind & 0x80) {
            // The ruler, which moves the strip and goes on waiting.
            click(script, in.byte() * 640 / 256, rulerTop + in.byte() % 24, false);
            if (!takeCommand(script, in, true)) script += "key 98\n";
        } else {
            // A drag, which counts where the button was last down.
            script += "down " + std::to_string(in.byte() * 640 / 256) + " " + std::to_string(textTopY + in.byte()) +
                      "\nmove " + std::to_string(in.byte() * 640 / 256) + " " +
                      std::to_string(textTopY + in.byte()) + "\nup\n";
        }
        return true;
    }
    }
}

// ---- The properties ----

void checkEditor() {
    const TextBuffer& t = editor.text;
    FUZZ_CHECK(t.end >= textStart && t.end <= textBufferSize, "the text ends inside the buffer");
    FUZZ_CHECK(t.bytes[0] == lineFeed, "the sentinel stands");
    const Cursor& k = editor.cursor;
    FUZZ_CHECK(k.position >= textStart && k.position <= t.end,
               "the cursor stays inside the text: " + std::to_string(k.position) + " of " + std::to_string(t.end));
    Cursor walk{1, 0, textStart};
    while (walk.position < k.position) advance(t, walk);
    FUZZ_CHECK(walk.position == k.position, "the cursor stands on a character, at " + std::to_string(k.position));
    FUZZ_CHECK(walk.column == k.column, "the cursor is in its character's column: " + std::to_string(k.column) +
                                           ", not " + std::to_string(walk.column));
    FUZZ_CHECK(editor.clipboard.count >= 0 && editor.clipboard.count <= clipboardSize, "the clip fits");
    FUZZ_CHECK(editor.paletteStart >= 0 && editor.paletteStart % palettePage == 0, "the strip starts on a page");
}

void checkPrint() {
    const std::string stream = readWholeFile(printerPath);
    ::unlink(printerPath.c_str());
    CommandReader reader;
    if (readCommands(reader, reinterpret_cast<const uint8_t*>(stream.data()), stream.size(),
                     [](const PrinterCommand&) { return true; }))
        endCommands(reader);
    FUZZ_CHECK(!reader.fault.found && !stream.empty(),
               "a print reads back: byte " + std::to_string(reader.fault.offset) + ": " + reader.fault.what);
}

std::string textOf(const EditorState& e) {
    return std::string(reinterpret_cast<const char*>(e.text.bytes + textStart), e.text.end - textStart);
}

// The mode that reads a file back in the encoding it was written in.
EncodingMode modeOf(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::gb2312: return EncodingMode::gb2312;
    case TextEncoding::utf8: return EncodingMode::utf8;
    case TextEncoding::gb18030: return EncodingMode::gb18030;
    case TextEncoding::big5: return EncodingMode::big5;
    }
    return EncodingMode::gb2312;
}

void checkSave() {
    const std::string before = readWholeFile(textPath);
    const SaveOutcome outcome = saveTextFile(editor, textPath.c_str());
    if (!outcome.saved) {
        FUZZ_CHECK(editor.encoding != TextEncoding::gb2312 && !composeText(editor).asSaved,
                   "a text is saved unless UTF-8 cannot write it: " + outcome.reason);
        FUZZ_CHECK(readWholeFile(textPath) == before, "a save that failed leaves the file as it was");
        FUZZ_CHECK(!outcome.rescueName.empty(), "a text that could not be saved is rescued: " + outcome.rescueReason);
        ::unlink(outcome.rescueName.c_str());
        return;
    }
    // Read back in the encoding it was written in: in auto mode a GB2312
    // text whose bytes happen to be valid UTF-8 (such as C2 BC) is taken for
    // UTF-8 when it is opened again, which is the mode's bet, not the save's.
    resetEditorState(reloaded);
    // A GB18030 text read leniently in auto may keep bytes that are none,
    // which only auto reads again.
    // An unchanged text was not written: its file reads as it read before.
    // A text that gave no hint is read as it was, byte for byte, as auto
    // reads it again while it holds no character beyond ASCII.
    const bool unchanged = !editor.modified && editor.readMode != EncodingMode::gb2312;
    const std::string now = textOf(editor);
    const bool asBefore =
        unchanged || (noHint && std::none_of(now.begin(), now.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; }));
    LoadOutcome load = loadTextFile(reloaded, textPath.c_str(), asBefore ? editor.readMode : modeOf(editor.encoding));
    bool readByAuto = false;
    if (!load.loaded && editor.encoding == TextEncoding::gb18030 && editor.readMode == EncodingMode::automatic) {
        resetEditorState(reloaded);
        load = loadTextFile(reloaded, textPath.c_str(), EncodingMode::automatic);
        readByAuto = true;
    }
    FUZZ_CHECK(load.loaded, "a saved text loads again: " + load.refusal);
    // Read byte for byte (GB2312, or auto on ASCII), a text is its codes. A
    // GB18030 text read leniently may, once edited, show auto no sign of
    // GB18030 any more: auto then reads its bytes as they stand, or, when
    // they are ASCII up to its Ctrl-Z, as a text that gives no hint, in text
    // mode (its CRs dropped).
    if (editor.encoding != TextEncoding::gb2312 && reloaded.encoding == TextEncoding::gb2312) return;
    if (readByAuto) {
        const std::string file = readWholeFile(textPath);
        const std::string_view own(file.data(), std::min(file.size(), file.find(static_cast<char>(endOfText))));
        if (std::none_of(own.begin(), own.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; })) return;
    }
    if (editor.encoding != TextEncoding::gb2312 && !(asBefore && noHint)) {
        // The file read again keeps every byte: written once more, it is the
        // same file. (Its characters may read otherwise after an edit: the
        // line ends are the file's own, a U+FEFF left first is its mark.)
        const std::string file = readWholeFile(textPath);
        const ComposedText again = composeText(reloaded);
        const std::string rewritten = std::string(reinterpret_cast<const char*>(again.bytes), again.size) + reloaded.fileTail;
        FUZZ_CHECK(again.asSaved && rewritten == file,
                   "a saved file read again writes back as itself: " + hexOf(file, 4096) + " as " + hexOf(rewritten, 4096));
        return;
    }
    const std::string saved = textOf(editor), read = textOf(reloaded);
    FUZZ_CHECK(read == saved && reloaded.fileTail == editor.fileTail,
               "a saved text reads back as itself: " + hexOf(saved) + " read back as " + hexOf(read));
}

// One turn of the command loop, then the checks that belong to the command.
LoopResult takeTurn() {
    CommandCode code = 0;
    const LoopResult result = commandTurn(editor, &code);
    if (std::getenv("HZ_FUZZ_TRACE"))
        std::fprintf(stderr, "command %d: cursor at %d, column %d, row %d; end %d\n", code, editor.cursor.position,
                     editor.cursor.column, editor.cursor.row, editor.text.end);
    if (code == menuHpjet || code == menuEpson) checkPrint();
    return result;
}

[[noreturn]] void inputRanOut() { fuzzFail("the input script ran out under the command reader"); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& folder = privateFolder();
    textPath = folder + "/text.txt";
    scriptPath = folder + "/keys";
    printerPath = folder + "/printer";
    const std::string fontPath = folder + "/state/CCLIB.16";  // state/ stays when the folder is emptied
    std::string font(static_cast<size_t>(fontGlyphs) * glyphBytes, '\0');
    for (size_t i = 0; i < font.size(); ++i) font[i] = static_cast<char>(i * 37 >> 3);
    writeWholeFile(fontPath, font);
    if (!openFont(editor.font, fontPath.c_str())) fuzzFail("cannot open the font");
    cacheGlyphs(editor.font);  // as hzedit draws
    ::setenv("HZ_DISPLAY", "headless", 1);
    ::setenv("HZ_KEYS", scriptPath.c_str(), 1);
    ::unsetenv("HZ_SCREEN_DUMP");
    ::unsetenv("HZ_MOUSE");
    ::unsetenv("HZ_PRINT_AS");
    prepareRecovery(textPath.c_str());  // a save over the file passes through the recovery folder
    setInputEndHook(inputRanOut);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in{data, size};
    const uint8_t settings = in.byte();
    const size_t textLength = std::min(size_t{in.byte()} * 4, in.size);
    const std::string_view text(reinterpret_cast<const char*>(in.data), textLength);
    in.data += textLength;
    in.size -= textLength;
    std::string script;
    size_t commands = 0;
    printsLeft = printsPerRun;
    while (commands < mostCommands && takeCommand(script, in)) ++commands;

    emptyPrivateFolder();
    writeWholeFile(textPath, text);
    writeWholeFile(scriptPath, script);

    mode = modes[settings / 4 % 4];
    FontFile font = editor.font;
    resetEditorState(editor);
    editor.font = font;
    editor.fileName = textPath.c_str();
    const LoadOutcome load = loadTextFile(editor, textPath.c_str(), mode);
    {
        // As loadTextFile decides: no UTF-8 of the whole file, no byte
        // beyond ASCII before the first Ctrl-Z, and no sign of GB18030 in
        // the whole file (one after the Ctrl-Z makes it all GB18030).
        TextScan whole;
        whole.ctrlZIsCharacter = true;
        const size_t body = text.size() - (!text.empty() && text.back() == static_cast<char>(endOfText));
        scanText(whole, reinterpret_cast<const uint8_t*>(text.data()), body);
        finishScan(whole);
        const std::string_view own(text.data(), std::min(text.size(), text.find(static_cast<char>(endOfText))));
        noHint = mode == EncodingMode::automatic && !(whole.valid && whole.highByte) &&
                 std::none_of(own.begin(), own.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; }) &&
                 !showsGb18030(reinterpret_cast<const uint8_t*>(text.data()), body);
    }
    if (!load.loaded) {
        FUZZ_CHECK(mode != EncodingMode::gb2312 && !load.refusal.empty(), "only a UTF-8 text is refused, with a reason");
        return 0;
    }
    checkEditor();

    resetGraphicsForTest();
    mouseX = -1;
    mouseY = 0;
    ::setenv("HZ_ADAPTER", adapters[settings % 4], 1);
    FUZZ_CHECK(enterGraphicsMode(editor), "the headless display opens");
    drawFirstScreen(editor);
    if (editor.fileTooLong) showNotice(editor, tooLongNotice);
    drawPalette(editor, editor.paletteStart);
    editor.redrawFrom = editor.cursor;

    for (size_t i = 0; i < commands; ++i) {
        const LoopResult result = takeTurn();
        checkEditor();
        if (result == saveAndLeave) checkSave();
    }
    checkSave();
    if (std::getenv("HZ_FUZZ_TRACE"))
        std::fprintf(stderr, "script:\n%stext: %s\n", script.c_str(), hexOf(textOf(editor), 200).c_str());
    return 0;
}
