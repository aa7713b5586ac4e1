#include "fontedit/glyph_editor.h"

int main(int argc, char** argv) { return runHzfont(argc, argv); }
