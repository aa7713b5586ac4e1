// Save of an untitled text (hzedit started without FILE) on the headless
// screen: the name asked on the prompt line, typed as Search reads its
// character, refused when it exists.
#include <gtest/gtest.h>

#include <string>

#include "editor/command_loop.h"
#include "editor/save_as.h"
#include "editor_test_support.h"
#include "tests/support/scratch_folder.h"

namespace {

class SaveAs : public HeadlessEditor {};

TEST_F(SaveAs, TheNameIsAskedOnThePromptLineAndAFileThatExistsIsRefused) {
    ScratchFolder dir{"hz_save_as"};
    writeFile(dir.path("taken.txt"), "old");
    const std::string at = dir.dir() + "/";
    const struct {
        const char* name;
        std::string script;  // after Save
        LoopResult result;
        std::string fileName;  // the name taken; empty: still untitled
    } cases[] = {
        {"a name and Enter", "text " + at + "new.txt\nkey 13\n", saveAndLeave, at + "new.txt"},
        {"Backspace drops the last character", "text " + at + "newx\nkey 8 13\n", saveAndLeave, at + "new"},
        {"a glyph picked goes in as UTF-8", "text " + at + "\nkey 176 161\ntext .txt\nkey 13\n", saveAndLeave,
         at + "\xE5\x95\x8A.txt"},
        {"Enter on no name asks on", "key 13\ntext " + at + "a\nkey 13\n", saveAndLeave, at + "a"},
        {"a name that exists is refused and asked again",
         "text " + at + "taken.txt\nkey 13\nkey 8 8 8 8 8 8 8 8 8\ntext b\nkey 13\n", saveAndLeave, at + "b"},
        {"Esc goes back to editing", "text " + at + "c\nkey 27\n", keepGoing, ""},
    };
    for (const auto& c : cases) {
        enterGraphics("vga", c.script);
        setText("Hi");
        editor.untitled = true;
        editor.fileName = untitledName;
        EXPECT_EQ(dispatchCommand(editor, menuSave), c.result) << c.name;
        EXPECT_EQ(std::string(editor.fileName), c.fileName.empty() ? untitledName : c.fileName) << c.name;
        EXPECT_EQ(editor.untitled, c.fileName.empty()) << c.name;
        EXPECT_EQ(readFile(dir.path("taken.txt")), "old") << c.name;
    }
}

TEST_F(SaveAs, AnUntitledTextThatHoldsNothingLeavesWithoutAsking) {
    enterGraphics("vga", "");  // a question would find the script at its end
    setText("");
    editor.untitled = true;
    editor.fileName = untitledName;
    EXPECT_EQ(dispatchCommand(editor, ctrlKey('Z')), saveAndLeave);
}

TEST(SaveAsNotice, NamesTheFile) { EXPECT_EQ(nameTakenNotice("a.txt"), "a.txt exists: give another name"); }

}  // namespace
