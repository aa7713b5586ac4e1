/*
 * Turns script text into a list of key, mouse and dump events, then plays that list back as a
 * program asks for input. Parsing appends events with their line numbers; playback keeps its place
 * in `next` and the pointer in `mouse`, both in the InputScript passed in. The three query
 * functions first call settle, which runs due dumps and drops mouse events when there is no mouse,
 * so what they then look at is a key, a usable mouse event or the end.
 */
#include "platform/graphics/input_script.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>

#include "platform/graphics/typed_text.h"

#include "text/shown_value.h"

namespace {

// One bit a button, so held buttons combine by or: left and right down together give 3.
constexpr int leftButton = 1, rightButton = 2, middleButton = 4;

struct ButtonName {
    const char* name;
    int bit;
};
constexpr ButtonName buttonNames[] = {{"left", leftButton}, {"right", rightButton}, {"middle", middleButton}};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The words are views into `s` and last only as long as its text. Runs of blanks count as one
// separator, and trailing blanks add no empty word.
std::vector<std::string_view> splitWords(std::string_view s) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isBlank(s[i])) ++i;
        size_t start = i;
        while (i < s.size() && !isBlank(s[i])) ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

// Saturates at the int range; the clamping to the screen brings it back.
bool parseNumber(std::string_view word, long* out) {
    std::string s(word);
    if (s.empty()) return false;
    size_t digitsFrom = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (digitsFrom == s.size()) return false;
    for (size_t i = digitsFrom; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    // strtoll stops at the long long limits and the clamp narrows that to int, so 99999999999
    // becomes 2147483647 and the caller's cast to int loses nothing.
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    *out = static_cast<long>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    return true;
}

bool isMouseEvent(const ScriptEvent& e) {
    return e.kind == ScriptEventKind::down || e.kind == ScriptEventKind::move || e.kind == ScriptEventKind::up;
}

// Shared by all scripts and looked at during playback, not parsing, so setting it affects text
// already parsed but not yet reached.
bool scriptTextTyped = false;

// Bytes beyond ASCII in a `text` line are replaced by the key bytes of their characters.
void typeText(InputScript& s, size_t at) {
    // A character's bytes are separate events, so the whole run is gathered before it is
    // converted. The run may go on into a following `text` line; it stops at an ASCII byte or at
    // an event that is not typed.
    size_t end = at;
    while (end < s.events.size() && s.events[end].kind == ScriptEventKind::key && s.events[end].typed &&
           s.events[end].value >= 0x80)
        ++end;
    std::string utf8;
    for (size_t k = at; k < end; ++k) utf8 += static_cast<char>(s.events[k].value);
    std::deque<uint8_t> keys;
    appendTypedText(utf8, &keys);
    // Copied before the erase below, so the new keys keep the line number of the run's first byte.
    ScriptEvent key = s.events[at];
    // Without this, settle would take a resulting key of 0x80 or more for raw text and convert it
    // again.
    key.typed = false;
    std::vector<ScriptEvent> typed;
    for (uint8_t b : keys) {
        key.value = b;
        typed.push_back(key);
    }
    s.events.erase(s.events.begin() + static_cast<std::ptrdiff_t>(at), s.events.begin() + static_cast<std::ptrdiff_t>(end));
    s.events.insert(s.events.begin() + static_cast<std::ptrdiff_t>(at), typed.begin(), typed.end());
}

// Brings `next` to an event a query can act on, or to the end. It loops because one step can
// uncover another, such as two dumps in a row or a conversion that leaves no keys.
void settle(InputScript& s) {
    while (s.next < s.events.size()) {
        if (scriptTextTyped && s.events[s.next].typed && s.events[s.next].value >= 0x80) {
            typeText(s, s.next);
            continue;
        }
        const ScriptEvent& e = s.events[s.next];
        if (e.kind == ScriptEventKind::dump) {
            ++s.next;  // taken first, so a dump action that ends the program cannot repeat it
            if (s.dump) s.dump(e.file);
        } else if (s.mouseAbsent && isMouseEvent(e)) {
            ++s.next;
        } else {
            break;
        }
    }
}

// A press moves the pointer too, hence the fall through to the move. Positions are clamped here,
// not at parsing, since the screen size belongs to the playback: on a 640 wide screen, `down 700
// -5` lands at 639, 0. An `up` releases all buttons, whichever went down.
void applyMouseEvent(InputScript& s, const ScriptEvent& e) {
    switch (e.kind) {
    case ScriptEventKind::down:
        s.mouse.buttons |= e.value;
        [[fallthrough]];
    case ScriptEventKind::move:
        s.mouse.x = std::clamp(e.x, 0, s.width - 1);
        s.mouse.y = std::clamp(e.y, 0, s.height - 1);
        break;
    case ScriptEventKind::up:
        s.mouse.buttons = 0;
        break;
    default:
        break;
    }
}

}  // namespace

// Lines count from 1. A newline at the very end starts no further line, and empty text succeeds
// with no events. Parsing stops at the first bad line, leaving the events gathered so far in
// `events`.
bool parseInputScript(std::string_view text, std::vector<ScriptEvent>* events, std::string* err) {
    int lineNumber = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        if (!parseInputScriptLine(text.substr(at, end - at), ++lineNumber, events, err)) return false;
        at = end + 1;
    }
    return true;
}

bool parseInputScriptLine(std::string_view line, int lineNumber, std::vector<ScriptEvent>* events, std::string* err) {
    // The body runs once; `continue` inside it jumps to the false condition and so returns true,
    // for a line that is done or has nothing to do.
    do {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // a script saved with CR LF

        size_t first = 0;
        while (first < line.size() && isBlank(line[first])) ++first;
        // Past this point the line holds a character that is not blank, so `words[0]` below
        // exists.
        if (first == line.size() || line[first] == '#') continue;
        line.remove_prefix(first);

        auto fail = [&](const std::string& why) {
            if (err) *err = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        ScriptEvent event{};
        event.line = lineNumber;

        // text and dump take the rest of the line as it stands, spaces and all.
        if (line == "text" || line.starts_with("text ")) {
            // Just the one space after the verb is dropped: `text  a`, with two spaces, types a
            // space and then a. A bare `text` types nothing.
            std::string_view rest = line.size() > 5 ? line.substr(5) : std::string_view{};
            event.kind = ScriptEventKind::key;
            event.typed = true;
            for (char c : rest) {
                event.value = static_cast<unsigned char>(c);
                events->push_back(event);
            }
            continue;
        }
        if (line == "dump" || line.starts_with("dump ")) {
            std::string_view rest = line.size() > 5 ? line.substr(5) : std::string_view{};
            if (rest.empty()) return fail("dump needs a file name");
            event.kind = ScriptEventKind::dump;
            event.file = std::string(rest);
            events->push_back(event);
            continue;
        }

        std::vector<std::string_view> words = splitWords(line);
        std::string_view verb = words[0];
        if (verb == "key") {
            if (words.size() < 2) return fail("key needs at least one byte");
            for (size_t i = 1; i < words.size(); ++i) {
                long v = 0;
                // Bytes before a bad one are already appended: `key 65 300` fails but leaves 65 in
                // `events`.
                if (!parseNumber(words[i], &v) || v < 0 || v > 255)
                    return fail("key byte '" + shownValue(words[i]) + "' is not a number from 0 to 255");
                event.kind = ScriptEventKind::key;
                event.value = static_cast<int>(v);
                events->push_back(event);
            }
        } else if (verb == "down" || verb == "click" || verb == "move") {
            bool isMove = verb == "move";
            size_t most = isMove ? 3 : 4;
            if (words.size() < 3 || words.size() > most)
                return fail(std::string(verb) + (isMove ? " needs X Y" : " needs X Y and at most a button"));
            long x = 0, y = 0;
            if (!parseNumber(words[1], &x) || !parseNumber(words[2], &y))
                return fail("position '" + shownValue(words[1]) + " " + shownValue(words[2]) + "' is not two numbers");
            event.x = static_cast<int>(x);
            event.y = static_cast<int>(y);
            if (isMove) {
                event.kind = ScriptEventKind::move;
                events->push_back(event);
                continue;
            }
            event.value = leftButton;
            if (words.size() == 4) {
                const ButtonName* found = nullptr;
                for (const ButtonName& b : buttonNames)
                    if (words[3] == b.name) found = &b;
                if (!found) return fail("button '" + shownValue(words[3]) + "' is not left, right or middle");
                event.value = found->bit;
            }
            event.kind = ScriptEventKind::down;
            events->push_back(event);
            if (verb == "click") {
                // A click becomes two events, so a program reading the mouse sees the button held
                // in one read and released in the next.
                ScriptEvent up{};
                up.kind = ScriptEventKind::up;
                up.line = lineNumber;
                events->push_back(up);
            }
        } else if (verb == "text" || verb == "dump") {
            // Reached when something other than a space follows the verb, such as a tab; the forms
            // with a space were handled above.
            return fail(std::string(verb) + " takes one space before the rest of its line");
        } else if (verb == "up") {
            if (words.size() != 1) return fail("up takes nothing after it");
            event.kind = ScriptEventKind::up;
            events->push_back(event);
        } else {
            return fail("unknown event '" + shownValue(verb) + "'");
        }
    } while (false);
    return true;
}

void setScriptTextTyped(bool typed) { scriptTextTyped = typed; }

// Applies no mouse event: while one is next the answer is no, and it stays there for
// scriptReadMouse or scriptReadKey to take.
ScriptAnswer scriptKeyWaiting(InputScript& s) {
    settle(s);
    if (s.next >= s.events.size()) return ScriptAnswer::ended;
    return s.events[s.next].kind == ScriptEventKind::key ? ScriptAnswer::yes : ScriptAnswer::no;
}

// Mouse events ahead of the key are applied on the way, so the pointer ends up where the script
// put it though no one read it. Settling again each round runs a dump that stands between them.
// Empty means the script ended before a key.
std::optional<int> scriptReadKey(InputScript& s) {
    for (;;) {
        settle(s);
        if (s.next >= s.events.size()) return std::nullopt;
        const ScriptEvent& e = s.events[s.next++];
        if (e.kind == ScriptEventKind::key) return e.value;
        applyMouseEvent(s, e);
    }
}

// Takes at most one mouse event a call. With `click 10 20` and then `key 65`, the first read gives
// button 1 at 10, 20, the second gives no button, and later reads repeat that until the key is
// taken. False means the script is over with no button held; `state` is then left alone.
bool scriptReadMouse(InputScript& s, MouseState* state) {
    settle(s);
    bool more = s.next < s.events.size();
    if (more && isMouseEvent(s.events[s.next])) {
        applyMouseEvent(s, s.events[s.next++]);
    } else if (s.mouse.buttons != 0) {
        s.mouse.buttons = 0;  // as a hand lets go before it types, or when the script is done
    } else if (!more) {
        return false;
    }
    if (state) *state = s.mouse;
    return true;
}
