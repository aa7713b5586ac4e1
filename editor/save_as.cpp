/*
 * Runs a small line editor on the prompt line: each pass of the loop reads one command, changes
 * the name and redraws it. The caller's string is the only state and holds UTF-8 throughout, so
 * typed characters are converted before they are appended, and Backspace has to remove whole
 * sequences. The loop ends with true on Enter with a free name, or with false on Esc or a close
 * request; both ways put the usual prompt line back first.
 */
#include "editor/save_as.h"

#include <climits>
#include <sys/stat.h>

#include "editor/command_input.h"
#include "editor/screen.h"
#include "platform/mouse_driver.h"
#include "platform/mouse_service.h"
#include "text/text_encoding.h"

namespace {

// PATH_MAX counts the terminating null, which the name's length does not.
constexpr size_t longestName = PATH_MAX - 1;
constexpr size_t promptColumns = 80;

void appendUtf8(std::string& out, uint32_t character) {
    if (character < 0x80) {
        out += static_cast<char>(character);
    } else if (character < 0x800) {
        out += static_cast<char>(0xC0 | character >> 6);
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else if (character < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: 0x4E2D becomes E4 B8 AD.
        out += static_cast<char>(0xE0 | character >> 12);
        out += static_cast<char>(0x80 | (character >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | character >> 18);
        out += static_cast<char>(0x80 | (character >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (character >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (character & 0x3F));
    }
}

// Continuation bytes (10xxxxxx) go first, then the lead or ASCII byte before them: E4 B8 AD loses
// AD, B8, then E4.
void dropLastCharacter(std::string& name) {
    while (!name.empty() && (static_cast<uint8_t>(name.back()) & 0xC0) == 0x80) name.pop_back();
    if (!name.empty()) name.pop_back();
}

// A long name shows its end, as much as the line holds.
void showAsked(const EditorState& editor, const std::string& name) {
    std::string line = saveAsPrompt + name;
    const size_t prompt = std::string(saveAsPrompt).size();
    // Counted in bytes: the prompt takes 9 of 80, leaving the name's last 71. The name is longer
    // than that here, so the start cannot underflow.
    if (line.size() > promptColumns) line = saveAsPrompt + name.substr(name.size() - (promptColumns - prompt));
    showPrompt(editor, line.c_str());
}

bool nameTaken(const std::string& name) {
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0;
}

}  // namespace

std::string nameTakenNotice(const std::string& name) { return name + " exists: give another name"; }

bool askFileName(EditorState& editor, std::string& name) {
    name.clear();
    showAsked(editor, name);
    for (;;) {
        CommandCode code = readCommand(editor);
        mouseService(mouseHide);
        if (code == closeRequestCode || code == keyEsc) {
            if (code == closeRequestCode) editor.deferred = code;
            showPrompt(editor, nullptr);
            return false;
        }
        if (code == keyEnter && !name.empty()) {
            if (!nameTaken(name)) {
                showPrompt(editor, nullptr);
                return true;
            }
            // The notice covers the name, but the string is kept: the next edit continues from it
            // and shows it again.
            showPrompt(editor, nameTakenNotice(name).c_str());
            continue;
        }
        if (code == keyBackspace) {
            dropLastCharacter(name);
        } else if (isTwoByteCharacter(code)) {
            const HanziCode pair = unpackCharacter(code);
            if (uint32_t character = characterOfCode(pair.lead, pair.trail); character != 0) {
                std::string added;
                appendUtf8(added, character);
                // Added whole or not at all, so the limit never splits a sequence.
                if (name.size() + added.size() <= longestName) name += added;
            }
        } else if (code >= firstOneByteCharacter && code < 0x7F && name.size() < longestName) {
            name += static_cast<char>(code);
        } else {
            continue;  // a menu command, a click in the text: the name stays as it is on the line
        }
        showAsked(editor, name);
    }
}
