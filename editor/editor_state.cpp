#include "editor/editor_state.h"

void resetEditorState(EditorState& editor) {
    // Every field but the fonts as the record declares it, so that a field
    // added there is reset too; then what start-up needs beyond that.
    const FontFile font = editor.font, unicodeFont = editor.unicodeFont;
    editor = EditorState{};
    editor.font = font;
    editor.unicodeFont = unicodeFont;
    editor.text.bytes[0] = lineFeed;
    editor.text.end = textStart;
    editor.cursor = Cursor{1, 0, textStart};
    editor.redrawFrom = editor.cursor;
}
