#include "platform/graphics/browser_keys.h"

#include "platform/keyboard.h"

namespace {

struct NamedKey {
    std::string_view name;  // KeyboardEvent.key
    uint8_t scanCode;
};
// With Num Lock off the keypad's keys are named as these keys are.
constexpr NamedKey extendedKeys[] = {
    {"ArrowUp", scanUp},   {"ArrowDown", scanDown}, {"ArrowLeft", scanLeft}, {"ArrowRight", scanRight},
    {"PageUp", scanPgUp},  {"PageDown", scanPgDn},  {"Home", scanHome},      {"End", scanEnd},
    {"Insert", scanIns},   {"Delete", scanDel},
    {"F1", scanF1}, {"F2", scanF2}, {"F3", scanF3}, {"F4", scanF4}, {"F5", scanF5},
    {"F6", scanF6}, {"F7", scanF7}, {"F8", scanF8}, {"F9", scanF9}, {"F10", scanF10},
};

struct ControlKey {
    std::string_view name;
    uint8_t byte;
};
constexpr ControlKey controlKeys[] = {
    {"Enter", keyEnter}, {"Backspace", keyBackspace}, {"Tab", keyTab}, {"Escape", keyEsc},
};

}  // namespace

int browserKeyBytes(std::string_view key, bool ctrl, bool alt, uint8_t bytes[2]) {
    for (const NamedKey& k : extendedKeys)
        if (k.name == key) {
            bytes[0] = keyExtended;
            bytes[1] = k.scanCode;
            return 2;
        }
    for (const ControlKey& c : controlKeys)
        if (c.name == key) {
            bytes[0] = c.byte == keyEnter && ctrl ? uint8_t{keyCtrlEnter} : c.byte;
            return 1;
        }
    // Ctrl with a letter, whatever the layout makes of Shift; AltGr (Ctrl
    // and Alt together) types text.
    if (ctrl && !alt && key.size() == 1) {
        char c = key[0];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z') {
            bytes[0] = ctrlKey(c);
            return 1;
        }
    }
    return 0;
}
