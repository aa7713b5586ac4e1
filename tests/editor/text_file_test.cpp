// Reading and writing the text file: text mode both ways, the tail of a file
// too long for the buffer, and the save that never damages the old file.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "editor/text_file.h"
#include "editor_test_support.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/hzedit_text_file_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir / "text.txt";
        resetEditorState(editor);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    void load(const std::string& bytes) {
        writeFile(path, bytes);
        resetEditorState(editor);
        loadTextFile(editor, path.c_str());
    }
    // Every name in the folder, sorted, but the ones given.
    std::string otherFiles(std::initializer_list<const char*> known) {
        std::string names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::string name = entry.path().filename();
            bool isKnown = false;
            for (const char* k : known) isKnown = isKnown || name == k;
            if (!isKnown) names += name + " ";
        }
        return names;
    }
    fs::path dir, path;
};

struct LoadCase {
    const char* name;
    std::string file;
    std::string text;
    bool tooLong;
    std::string tail;
};

TEST_F(TextFileTest, LoadsInTextMode) {
    const std::string full(textCapacity, 'a');
    std::string spread;  // every text byte followed by a CR: the limit falls in the second read
    for (int i = 0; i < textCapacity; ++i) spread += "a\r";
    const LoadCase cases[] = {
        {"CR LF line ends", "ab\r\ncd\r\n", "ab\ncd\n", false, ""},
        {"bare LF line ends", "ab\ncd", "ab\ncd", false, ""},
        {"a lone CR inside a line disappears", "a\rb\n", "ab\n", false, ""},
        {"Ctrl-Z ends the text", "ab\x1a" "cd\r\n", "ab", false, ""},
        {"bytes of every value but CR and Ctrl-Z are kept", std::string("\0\x01\xff\xb0", 4), std::string("\0\x01\xff\xb0", 4),
         false, ""},
        {"exactly the capacity", full, full, false, ""},
        {"the capacity, then only CRs", full + "\r\r\r", full, false, ""},
        {"the capacity, then CRs and Ctrl-Z", full + "\r\r\x1a" "more", full, false, ""},
        {"one byte more", full + "b", full, true, "b"},
        {"the rest kept raw, CRs and Ctrl-Z too", full + "\r\nmore\r\n\x1a" "after", full, true,
         "\r\nmore\r\n\x1a" "after"},
        {"the limit in a later read", spread + "more", full, true, "\rmore"},
        {"CRs after the limit across reads", full + std::string(70000, '\r') + "x", full, true,
         std::string(70000, '\r') + "x"},
    };
    for (const auto& c : cases) {
        load(c.file);
        EXPECT_EQ(currentText(), c.text) << c.name;
        EXPECT_EQ(editor.fileTooLong, c.tooLong) << c.name;
        EXPECT_EQ(editor.fileTail, c.tail) << c.name;
    }
}

TEST_F(TextFileTest, AMissingFileGivesAnEmptyText) {
    loadTextFile(editor, (dir / "nothing.txt").c_str());
    EXPECT_EQ(currentText(), "");
    EXPECT_FALSE(editor.fileTooLong);
    EXPECT_FALSE(fs::exists(dir / "nothing.txt"));
}

struct SaveCase {
    const char* name;
    std::string text;
    std::string written;
};

TEST_F(TextFileTest, SavesInTextMode) {
    const SaveCase cases[] = {
        {"each LF as CR LF", "ab\ncd\n", "ab\r\ncd\r\n"},
        {"no Ctrl-Z appended", "x", "x"},
        {"LF at start and end", "\n\n", "\r\n\r\n"},
        {"high bytes unchanged", hanzi() + "\n", hanzi() + "\r\n"},
    };
    for (const auto& c : cases) {
        writeFile(path, "old contents");
        setText(c.text);
        SaveOutcome outcome = saveTextFile(editor, path.c_str());
        EXPECT_TRUE(outcome.saved) << c.name << ": " << outcome.reason;
        EXPECT_EQ(readFile(path), c.written) << c.name;
        EXPECT_EQ(otherFiles({"text.txt"}), "") << c.name;
    }
}

TEST_F(TextFileTest, ATooLongFileIsWrittenBackWhole) {
    std::string file;
    for (int i = 0; file.size() < 60000; ++i) file += "line " + std::to_string(i) + "\r\n";
    load(file);
    ASSERT_TRUE(editor.fileTooLong);
    ASSERT_EQ(editor.text.end - textStart, textCapacity);
    ASSERT_TRUE(saveTextFile(editor, path.c_str()).saved);
    EXPECT_EQ(readFile(path), file);

    // An edit at the start shifts the text, and the tail still follows it.
    load(file);
    setText("edited\n" + currentText().substr(0, 100));
    editor.fileTail = "TAIL";
    ASSERT_TRUE(saveTextFile(editor, path.c_str()).saved);
    EXPECT_EQ(readFile(path).substr(0, 8), "edited\r\n");
    EXPECT_EQ(readFile(path).substr(readFile(path).size() - 4), "TAIL");
}

TEST_F(TextFileTest, AnEmptyTextWritesNothing) {
    writeFile(path, "keep me\r\n");
    setText("");
    editor.fileTail = "a tail of a deleted text";
    EXPECT_TRUE(saveTextFile(editor, path.c_str()).saved);
    EXPECT_EQ(readFile(path), "keep me\r\n");

    setText("");
    EXPECT_TRUE(saveTextFile(editor, (dir / "new.txt").c_str()).saved);
    EXPECT_FALSE(fs::exists(dir / "new.txt"));
}

TEST_F(TextFileTest, KeepsThePermissions) {
    writeFile(path, "old");
    ::chmod(path.c_str(), 0640);
    setText("new");
    ASSERT_TRUE(saveTextFile(editor, path.c_str()).saved);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A new file gets what creating it in text mode gives: 0666 less the umask.
    mode_t mask = ::umask(022);
    fs::path fresh = dir / "fresh.txt";
    ASSERT_TRUE(saveTextFile(editor, fresh.c_str()).saved);
    ::umask(mask);
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(TextFileTest, SavesThroughASymbolicLink) {
    writeFile(dir / "other.txt", "old");
    fs::create_symlink(dir / "other.txt", dir / "link.txt");
    setText("new\n");
    ASSERT_TRUE(saveTextFile(editor, (dir / "link.txt").c_str()).saved);
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(readFile(dir / "other.txt"), "new\r\n");
}

TEST_F(TextFileTest, AFailedSaveKeepsTheOldFileAndRescuesTheText) {
    // A folder where the file should be: the rename over it fails, the
    // folder stays, and the text is kept beside it.
    fs::create_directory(dir / "text.txt");
    writeFile(dir / "text.txt" / "inside", "untouched");
    setText("the text\n");
    SaveOutcome outcome = saveTextFile(editor, path.c_str());
    EXPECT_FALSE(outcome.saved);
    EXPECT_FALSE(outcome.reason.empty());
    ASSERT_FALSE(outcome.rescueName.empty());
    EXPECT_EQ(fs::path(outcome.rescueName).parent_path(), dir);
    EXPECT_EQ(readFile(outcome.rescueName), "the text\r\n");
    EXPECT_EQ(readFile(dir / "text.txt" / "inside"), "untouched");
    // No half-written file is left behind.
    EXPECT_EQ(otherFiles({"text.txt", fs::path(outcome.rescueName).filename().c_str()}), "");
}

TEST_F(TextFileTest, ARescueGoesToTheTempFolderWhenTheFileHasNoFolder) {
    fs::path temp = dir / "temp";
    fs::create_directory(temp);
    const char* oldTemp = std::getenv("TMPDIR");
    std::string saved = oldTemp ? oldTemp : "";
    ::setenv("TMPDIR", temp.c_str(), 1);
    setText("lost?\n");
    SaveOutcome outcome = saveTextFile(editor, (dir / "no such folder" / "text.txt").c_str());
    if (oldTemp)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_FALSE(outcome.saved);
    EXPECT_EQ(outcome.reason, "No such file or directory");
    ASSERT_FALSE(outcome.rescueName.empty());
    EXPECT_EQ(fs::path(outcome.rescueName).parent_path(), temp);
    EXPECT_EQ(readFile(outcome.rescueName), "lost?\r\n");
}

// The result of a save made in a child process, as it reported it.
struct ChildSave {
    int status = -1;      // the child's exit status
    std::string message;  // what it wrote: the outcome's fields a line each, or why it could not save
};

constexpr int childCannotDrop = 125;   // the child could not become the user asked for
constexpr int childCannotReach = 124;  // the file is out of that user's reach

// Saves the editor's text to `path` in a forked child which, when `asUser`
// is not -1, first becomes that user and group (setgid, then setuid). The
// child reports through its exit status and a pipe, and never returns into
// the test.
ChildSave saveInChild(const fs::path& path, int asUser) {
    ChildSave result;
    int report[2];
    if (::pipe(report) != 0) return result;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        auto finish = [&](int status, const std::string& message) {
            for (size_t sent = 0; sent < message.size();) {
                ssize_t n = ::write(report[1], message.data() + sent, message.size() - sent);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            ::_exit(status);
        };
        if (asUser >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(asUser)) != 0 ||
                            ::setuid(static_cast<uid_t>(asUser)) != 0))
            finish(childCannotDrop, std::strerror(errno));
        if (asUser >= 0 && ::geteuid() != static_cast<uid_t>(asUser)) finish(childCannotDrop, "the user stayed");
        struct stat file {};
        if (::stat(path.c_str(), &file) != 0) finish(childCannotReach, std::strerror(errno));
        SaveOutcome outcome = saveTextFile(editor, path.c_str());
        finish(0, std::string(outcome.saved ? "saved" : "refused") + "\n" + outcome.reason + "\n" +
                      outcome.rescueName + "\n");
    }
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return result;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) result.message.append(buffer, static_cast<size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(report[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

TEST_F(TextFileTest, AReadOnlyFileIsNotReplaced) {
    // The folder is open to the saving user, so only the save's own refusal
    // stops a rename over the read-only file. Permissions do not bind root:
    // as root, the save runs as user nobody, in a folder given to that user.
    constexpr int nobody = 65534;
    const bool root = ::geteuid() == 0;
    if (root && ::chown(dir.c_str(), nobody, nobody) != 0)
        GTEST_SKIP() << "cannot give the test folder to user nobody: " << std::strerror(errno);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    writeFile(path, "read only");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    setText("new");

    ChildSave save = saveInChild(path, root ? nobody : -1);
    if (save.status == childCannotDrop) GTEST_SKIP() << "cannot become user nobody: " << save.message;
    if (save.status == childCannotReach) GTEST_SKIP() << "user nobody cannot reach " << path << ": " << save.message;
    ASSERT_EQ(save.status, 0) << save.message;
    std::istringstream lines(save.message);
    std::string saved, reason, rescueName;
    std::getline(lines, saved);
    std::getline(lines, reason);
    std::getline(lines, rescueName);

    EXPECT_EQ(saved, "refused");
    EXPECT_EQ(reason, "Permission denied");
    EXPECT_EQ(readFile(path), "read only");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0444)) << "the old file itself stays";
    ASSERT_FALSE(rescueName.empty());
    EXPECT_EQ(fs::path(rescueName).parent_path(), dir);
    EXPECT_EQ(readFile(rescueName), "new");
    EXPECT_EQ(otherFiles({"text.txt", fs::path(rescueName).filename().c_str()}), "") << "nothing else is left";
}

}  // namespace
