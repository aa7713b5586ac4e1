// The editor's input script (HZ_KEYS) on any text: its parser, and the
// keyboard's and mouse driver's view of the events it gives.
//
// Input: one byte of settings (bit 0: the EGA screen, 640 x 350; bit 1: no
// mouse; the rest seeds the order of the polls), then the script.
//
// Properties: a script that parses gives only events of the forms it can
// write (key bytes 0 to 255, one button a press, a dump with a file name),
// in the order of its lines; written out again as a script, its events
// parse back to the same events. Polled in any order, the script gives
// positions inside the screen and only the buttons there are, takes its
// events in order and each once, presses nothing when there is no mouse,
// and reading keys runs it out.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/graphics/input_script.h"

namespace {

constexpr int anyButton = 1 | 2 | 4;
const char* const buttonName[] = {nullptr, "left", "right", nullptr, "middle"};

std::vector<std::string> dumped;  // the dump events carried out, in turn

void noteDump(const std::string& file) { dumped.push_back(file); }

bool sameEvent(const ScriptEvent& a, const ScriptEvent& b) {
    return a.kind == b.kind && a.value == b.value && a.x == b.x && a.y == b.y && a.file == b.file;
}

// The events as a script of the forms the parser reads: each line ended
// with CR LF, whose CR the parser drops, so a dump's file name keeps every
// byte it had.
std::string scriptOf(const std::vector<ScriptEvent>& events) {
    std::string text;
    for (const ScriptEvent& e : events) {
        switch (e.kind) {
        case ScriptEventKind::key: text += "key " + std::to_string(e.value); break;
        case ScriptEventKind::down:
            text += "down " + std::to_string(e.x) + " " + std::to_string(e.y) + " " + buttonName[e.value];
            break;
        case ScriptEventKind::move: text += "move " + std::to_string(e.x) + " " + std::to_string(e.y); break;
        case ScriptEventKind::up: text += "up"; break;
        case ScriptEventKind::dump: text += "dump " + e.file; break;
        }
        text += "\r\n";
    }
    return text;
}

void checkParsed(const std::vector<ScriptEvent>& events) {
    int line = 0;
    for (const ScriptEvent& e : events) {
        FUZZ_CHECK(e.line >= line && e.line >= 1, "events come in the order of their lines");
        line = e.line;
        switch (e.kind) {
        case ScriptEventKind::key: FUZZ_CHECK(e.value >= 0 && e.value <= 255, "a key is a byte"); break;
        case ScriptEventKind::down:
            FUZZ_CHECK(e.value == 1 || e.value == 2 || e.value == 4, "a press is of one button");
            break;
        case ScriptEventKind::dump: FUZZ_CHECK(!e.file.empty(), "a dump names its file"); break;
        case ScriptEventKind::move:
        case ScriptEventKind::up: break;
        }
    }
    std::vector<ScriptEvent> again;
    std::string err;
    const std::string text = scriptOf(events);
    FUZZ_CHECK(parseInputScript(text, &again, &err), "the events written as a script parse: " + err);
    FUZZ_CHECK(again.size() == events.size(), "the events written as a script give as many events");
    for (size_t i = 0; i < events.size(); ++i)
        FUZZ_CHECK(sameEvent(events[i], again[i]), "event " + std::to_string(i) + " written as a script comes back");
}

void checkPolls(std::vector<ScriptEvent> events, uint8_t settings) {
    InputScript script;
    script.events = std::move(events);
    script.height = settings & 1 ? 350 : 480;
    script.mouseAbsent = settings & 2;
    script.dump = noteDump;
    dumped.clear();
    size_t dumps = 0;
    for (const ScriptEvent& e : script.events) dumps += e.kind == ScriptEventKind::dump;

    // Polls in an order drawn from the settings; a key wait or a mouse read
    // may take nothing, so their number is bounded, and then the keys are
    // read to the end: each read takes an event or finds none left.
    BlockSizes order(settings, 3);
    const size_t polls = 4 * script.events.size() + 16;
    bool ended = false;
    for (size_t i = 0; i < polls && !ended; ++i) {
        const size_t before = script.next;
        switch (order.next()) {
        case 1:
            ended = scriptKeyWaiting(script) == ScriptAnswer::ended;
            break;
        case 2: {
            std::optional<int> key = scriptReadKey(script);
            if (key) FUZZ_CHECK(*key >= 0 && *key <= 255, "a key read is a byte");
            ended = !key;
            break;
        }
        default: {
            MouseState state{-1, -1, -1};
            const bool more = scriptReadMouse(script, &state);
            if (more) {
                FUZZ_CHECK(state.x >= 0 && state.x < script.width && state.y >= 0 && state.y < script.height,
                           "the pointer stays on the screen");
                FUZZ_CHECK((state.buttons & ~anyButton) == 0, "only the three buttons are pressed");
                FUZZ_CHECK(!script.mouseAbsent || state.buttons == 0, "without a mouse nothing is pressed");
            } else {
                FUZZ_CHECK(script.next == script.events.size(), "the mouse runs out with the script");
            }
            ended = !more;
            break;
        }
        }
        FUZZ_CHECK(script.next >= before && script.next <= script.events.size(), "events are taken in order, once");
    }
    for (size_t reads = 0; !ended; ++reads) {
        FUZZ_CHECK(reads <= script.events.size(), "reading keys runs the script out");
        ended = !scriptReadKey(script);
    }
    FUZZ_CHECK(script.next == script.events.size(), "a script that ended has given all its events");
    FUZZ_CHECK(dumped.size() <= dumps, "each dump is carried out at most once");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in{data, size};
    const uint8_t settings = in.byte();
    const std::string_view text = in.rest();
    std::vector<ScriptEvent> events;
    std::string err;
    if (!parseInputScript(text, &events, &err)) {
        FUZZ_CHECK(err.starts_with("line "), "a refused script says the line: " + err);
        return 0;
    }
    checkParsed(events);
    checkPolls(std::move(events), settings);
    return 0;
}
