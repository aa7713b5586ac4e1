// A small program over the editor's platform layer, run by exit_test as a
// child: it enters graphics mode, draws a known mark, and then asks for input
// the way its first argument says, writing each key byte it gets to standard
// output (-1 from the input end hook). PROBE_MARKER names a file it creates on a normal exit, so a test
// can tell that an end came "at once".
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

namespace {

void leaveMarker() {
    if (const char* marker = std::getenv("PROBE_MARKER")) {
        int fd = ::open(marker, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) ::close(fd);
    }
}

void report(int key) {
    std::string s = std::to_string(key) + " ";
    if (::write(STDOUT_FILENO, s.data(), s.size()) < 0) std::_Exit(9);
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "poll";
    std::atexit(leaveMarker);
    // "hook": the program's say at the end of the script, then as "poll".
    if (mode == "hook") {
        setInputEndHook([] {
            report(-1);
            readKey();  // input again: the end does not come back here
        });
        mode = "poll";
    }
    registerbgidriver(EGAVGA_driver);
    int driver = DETECT, graphMode = 0;
    initgraph(&driver, &graphMode, "");
    setfillstyle(SOLID_FILL, 12);
    bar(0, 0, 9, 9);
    if (mode == "draw") {
        closegraph();
        return 0;
    }
    if (mode == "readkey") {
        for (;;) report(readKey());
    }
    bool mouse = mouseDriver(mouseReset, nullptr);
    for (;;) {
        if (keyWaiting()) {
            int key = readKey();
            report(key);
            if (key == 26) break;
        } else if (mouse) {
            MouseState state{};
            mouseDriver(mouseRead, &state);
            if (state.buttons) {
                setfillstyle(SOLID_FILL, 14);
                bar(state.x, state.y, state.x, state.y);
            }
        }
    }
    closegraph();
    return 0;
}
