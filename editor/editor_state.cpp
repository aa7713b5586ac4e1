#include "editor/editor_state.h"

void resetEditorState(EditorState& editor) {
    editor.fileName = "";
    editor.text.bytes[0] = lineFeed;
    editor.text.end = textStart;
    editor.cursor = Cursor{1, 0, textStart};
    editor.redrawFrom = editor.cursor;
    editor.clipboard.count = 0;
    editor.clipboard.anchor = noAnchor;
    editor.graphDriver = 0;
    editor.graphMode = 0;
    editor.renderer = Renderer::image;
    editor.rowCount = 0;
    editor.paletteStart = 0;
    editor.glyphCount = 0;
    editor.markColumn = 0;
    editor.markY = 0;
    editor.modified = false;
    editor.noticeShown = false;
    editor.fileTooLong = false;
    editor.fileTail.clear();
    editor.fileRead = false;
    editor.heldText = false;
    editor.encoding = TextEncoding::gb2312;
    editor.lineEnds = LineEnds::crlf;
    editor.byteOrderMark = false;
    editor.deferred = 0;
}
