// hzedit: a full-screen editor for text in GB2312, Chinese characters picked
// from the font's glyph palette with the mouse.
#include "editor/editor_main.h"

int main(int argc, char** argv) { return runEditor(argc, argv); }
