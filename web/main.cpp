// hzedit in the web page: the editor's run, then its end said out loud.
// Under ASYNCIFY a main that returns after it has awaited the page returns
// to no one, so the run ends through exit, which tells the page (onExit)
// after the program's own exit handlers have run.
#include <sys/stat.h>

#include <cstdlib>

#include "editor/editor_main.h"

int main(int argc, char** argv) {
    // emscripten starts with a umask of 0777, which gives every new file
    // (a saved text, a kept one) no permissions at all; a session's usual.
    ::umask(022);
    std::exit(runEditor(argc, argv));
}
