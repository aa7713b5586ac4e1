// hzedit run as a user runs it, for what it keeps: FILE only an ordinary
// file, unsaved text kept on every end without Save (a signal at any moment
// included), saves that never damage a file, whatever its name and links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "run_support.h"

namespace {

const std::string saveKey = "key 26\n";
const std::string escKey = "key 27\n";
const std::string quitClick = "click 70 20\n";
const std::string endClick = "click 586 20\n";
const std::string hpjetClick = "click 330 28\n";

std::string lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "line " + std::to_string(i) + "\r\n";
    return text;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// What Save writes of `file` (none: no file) after `edits`, found by saving
// it in a folder of its own.
std::string savedForm(const std::string* file, const std::string& edits, const Environment& env = {}) {
    WorkFolder work;
    if (file) work.write("t.txt", *file);
    RunResult r = work.run({"t.txt"}, edits + saveKey, env);
    EXPECT_EQ(r.status, 0) << r.err;
    return work.read("t.txt");
}

// The one file of the recovery folder holds `expected`, under the file's name
// and the time, 0600 in a 0700 folder, and `err` names it.
void expectKept(const WorkFolder& work, const std::string& err, const std::string& expected, const std::string& name) {
    std::vector<std::string> files = work.recoveryFiles();
    ASSERT_EQ(files.size(), 1u) << name << ": " << err;
    EXPECT_TRUE(std::regex_match(fs::path(files[0]).filename().string(), std::regex(R"(t\.txt-\d{8}-\d{6})")))
        << name << ": " << files[0];
    EXPECT_TRUE(readFile(files[0]) == expected) << name << ": not what Save writes";
    EXPECT_EQ(fs::status(files[0]).permissions(), fs::perms(0600)) << name;
    EXPECT_EQ(fs::status(work.recoveryFolder()).permissions(), fs::perms(0700)) << name;
    EXPECT_NE(err.find("hzedit: unsaved changes kept in " + files[0] + "\n"), std::string::npos) << name << ": " << err;
}

TEST(Keeping, WhatIsNoOrdinaryFileIsRefusedBeforeGraphicsAndStaysAsItWas) {
    WorkFolder work;
    fs::create_directory(work.path("folder"));
    ASSERT_EQ(::mkfifo(work.path("fifo").c_str(), 0600), 0);  // no writer: opening it to read would wait for ever
    fs::create_symlink("/dev/zero", work.path("endless"));     // reading it would never end
    int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = work.path("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    struct Case {
        std::string name;
        fs::file_type type;
    };
    std::vector<Case> cases = {{"folder", fs::file_type::directory},
                               {"fifo", fs::file_type::fifo},
                               {"endless", fs::file_type::character},
                               {"socket", fs::file_type::socket},
                               {"/dev/null", fs::file_type::character}};
    // As root, a device node of its own: the one a save once made an ordinary file of.
    if (::geteuid() == 0 && ::mknod(work.path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        cases.push_back({"null", fs::file_type::character});
    for (const Case& c : cases) {
        RunResult r = work.run({c.name}, "text X\n" + saveKey, {{"HZ_SCREEN_DUMP", "screen.ppm"}});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, "hzedit: " + c.name + ": Not a regular file\n") << c.name;
        fs::path at = c.name[0] == '/' ? fs::path(c.name) : fs::path(work.path(c.name));
        EXPECT_EQ(fs::status(at).type(), c.type) << c.name;
        EXPECT_FALSE(work.exists("screen.ppm")) << c.name << ": graphics was never entered";
    }
    ::close(listening);
    EXPECT_TRUE(work.recoveryFiles().empty());
}

// Half a file, saved, would lose the other half: a file whose reading fails
// is refused. The kernel's memory file of a process is an ordinary file
// whose first bytes cannot be read.
TEST(Keeping, AFileThatCannotBeReadWholeIsRefused) {
    if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
    WorkFolder work;
    RunResult r = work.run({"/proc/self/mem"}, "text X\n" + saveKey);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hzedit: /proc/self/mem: Input/output error\n");
    EXPECT_TRUE(work.recoveryFiles().empty());
}

TEST(Keeping, EveryEndWithoutSaveKeepsTheChangedTextAsSaveWouldWriteIt) {
    struct Text {
        const char* name;
        std::optional<std::string> file;
        std::string edits;
    };
    const Text texts[] = {
        {"GB2312 with LF and a Ctrl-Z tail", "ab\nc" + hanziBytes(658) + "\x1a" "tail\r\n", "text X\nkey 0 77 0 83\n"},
        {"UTF-8 with CR LF", std::string("\xE4\xB8\xAD\r\nb\r\n"), "key 0 80\ntext Y\n"},
        {"a long file and its tail", lines(6000), "key 0 83\n"},
        {"a new file", std::nullopt, "text new\n"},
    };
    struct Way {
        const char* name;
        std::string keys;
        int status;
    };
    const Way ways[] = {{"Esc", escKey, 0}, {"Quit", quitClick, 0}, {"the script's end", "", 3}};
    for (const Text& t : texts) {
        const std::string saved = savedForm(t.file ? &*t.file : nullptr, t.edits);
        for (const Way& w : ways) {
            const std::string name = std::string(t.name) + ", " + w.name;
            WorkFolder work;
            if (t.file) work.write("t.txt", *t.file);
            RunResult r = work.run({"t.txt"}, t.edits + w.keys);
            EXPECT_EQ(r.status, w.status) << name << ": " << r.err;
            expectKept(work, r.err, saved, name);
            EXPECT_EQ(work.exists("t.txt"), t.file.has_value()) << name;
            if (t.file) {
                EXPECT_TRUE(work.read("t.txt") == *t.file) << name << ": the file as it was";
            }
            EXPECT_TRUE(work.otherFiles({"t.txt"}).empty()) << name;
        }
    }
    // Without a change nothing is kept, and nothing is said.
    for (const Way& w : ways) {
        WorkFolder work;
        work.write("t.txt", "abc");
        RunResult r = work.run({"t.txt"}, "key 0 77\n" + w.keys);
        EXPECT_EQ(r.status, w.status) << w.name;
        EXPECT_EQ(r.err, w.status == 3 ? "input script ended\n" : "") << w.name;
        EXPECT_TRUE(work.recoveryFiles().empty()) << w.name;
    }
}

TEST(Keeping, ARecoveryFolderThatCannotBeMadeSendsTheTextToTmpdir) {
    WorkFolder work;
    work.write("t.txt", "abc");
    work.keeping().write("blocked", "a file where the state folder should be");
    RunResult r = work.run({"t.txt"}, "text X\n" + escKey, {{"XDG_STATE_HOME", work.keeping().path("blocked")}});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> spare;
    for (const auto& entry : fs::recursive_directory_iterator(work.spareFolder()))
        if (entry.is_regular_file()) spare.push_back(entry.path());
    ASSERT_EQ(spare.size(), 1u) << r.err;
    EXPECT_EQ(readFile(spare[0]), "Xabc");
    EXPECT_EQ(fs::path(spare[0]).parent_path().parent_path(), work.spareFolder()) << "a private folder of its own";
    EXPECT_EQ(r.err, "hzedit: unsaved changes kept in " + spare[0] + " (not in " + work.keeping().path("blocked") +
                         ": Not a directory)\n");
    EXPECT_EQ(work.read("t.txt"), "abc");
}

// A signal comes while the editor is busy: writing a screen dump into a pipe
// nobody reads, or printing to a printer that takes no more. Seeing the
// first bytes arrive, the test knows the text was typed before.
TEST(Keeping, ASignalAtAnyMomentKeepsTheChangedTextAndEndsTheEditorByIt) {
    struct Case {
        const char* name;
        int signal;
        bool inAPrint;  // else in a screen dump
        std::string edits;
    };
    const Case cases[] = {
        {"SIGTERM in a screen dump", SIGTERM, false, "text X\nkey 0 80 8\n"},
        {"SIGHUP in a print", SIGHUP, true, "text Y\n"},
        {"SIGINT in a screen dump", SIGINT, false, "key 0 83\n"},
        {"SIGTERM without a change", SIGTERM, false, "key 0 80\n"},
    };
    const std::string file = lines(120);  // prints more than the pipe and the port's buffer hold
    for (const Case& c : cases) {
        const bool changed = c.edits.find("key 0 80\n") != 0;
        const std::string saved = savedForm(&file, c.edits);
        WorkFolder work;
        work.write("t.txt", file);
        ASSERT_EQ(::mkfifo(work.path("pipe").c_str(), 0600), 0);
        int reader = ::open(work.path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        Environment env;
        if (c.inAPrint) env.emplace_back("HZ_PRINTER", "pipe");
        pid_t pid = work.start({"t.txt"}, c.edits + (c.inAPrint ? hpjetClick : "dump pipe\n") + saveKey, env);
        ASSERT_GT(pid, 0) << c.name;
        pollfd arrived{reader, POLLIN, 0};
        ASSERT_EQ(::poll(&arrived, 1, 60000), 1) << c.name << ": nothing came through the pipe";
        ASSERT_EQ(::kill(pid, c.signal), 0) << c.name;
        EXPECT_EQ(waitForProgramEnd(pid, 60000), 128 + c.signal) << c.name;
        ::close(reader);
        const std::string err = work.keeping().read("err.txt");
        if (changed) {
            expectKept(work, err, saved, c.name);
            EXPECT_EQ(err, "hzedit: unsaved changes kept in " + work.recoveryFiles()[0] + "\n") << c.name;
        } else {
            EXPECT_TRUE(work.recoveryFiles().empty()) << c.name;
            EXPECT_EQ(err, "") << c.name;
        }
        EXPECT_TRUE(work.read("t.txt") == file) << c.name;
        EXPECT_TRUE(work.otherFiles({"t.txt", "pipe"}).empty()) << c.name;
    }
}

// kill -9 at random moments of runs that save a long file: the file is the
// old one or the new one, whole, and nothing is left beside it. (A kill
// between the new file's two names leaves it, whole, in the recovery folder.)
TEST(Keeping, ASaveKilledAtAnyMomentLeavesTheOldFileOrTheNewOneWholeAndNothingBeside) {
    constexpr int kills = 200, together = 10;
    const std::string old = lines(150000);  // 2 MB: the save is much of the run
    const std::string edits = "key 0 83\ntext X\n";
    const std::string saved = "X" + old.substr(1);
    // How long runs take, `together` at once as below, to spread the kills
    // over all of them.
    auto batch = [&](std::vector<std::unique_ptr<WorkFolder>>& works) {
        works.clear();
        for (int k = 0; k < together; ++k) {
            works.push_back(std::make_unique<WorkFolder>());
            works.back()->write("t.txt", old);
        }
    };
    std::vector<std::unique_ptr<WorkFolder>> works;
    batch(works);
    const auto timedFrom = std::chrono::steady_clock::now();
    std::vector<pid_t> timed;
    for (const auto& work : works) timed.push_back(work->start({"t.txt"}, edits + saveKey));
    for (size_t k = 0; k < timed.size(); ++k) {
        EXPECT_EQ(waitForProgramEnd(timed[k], 60000), 0);
        EXPECT_TRUE(works[k]->read("t.txt") == saved);
    }
    const long long runUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - timedFrom).count();
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> moment(0, runUs);
    int oldKept = 0, newWritten = 0;
    for (int done = 0; done < kills; done += together) {
        batch(works);
        std::vector<std::pair<long long, pid_t>> plan;
        const auto from = std::chrono::steady_clock::now();
        for (int k = 0; k < together; ++k) plan.emplace_back(moment(random), works[k]->start({"t.txt"}, edits + saveKey));
        std::vector<std::pair<long long, pid_t>> order = plan;
        std::sort(order.begin(), order.end());
        for (const auto& [at, pid] : order) {
            std::this_thread::sleep_until(from + std::chrono::microseconds(at));
            ::kill(pid, SIGKILL);
        }
        for (int k = 0; k < together; ++k) {
            waitForProgramEnd(plan[k].second, 60000);
            const WorkFolder& work = *works[k];
            const std::string now = work.read("t.txt");
            const std::string name = "kill " + std::to_string(done + k) + " at " + std::to_string(plan[k].first) +
                                     " us of " + std::to_string(runUs) + " (seed " + std::to_string(seed) + ")";
            EXPECT_TRUE(now == old || now == saved) << name << ": the file is damaged, " << now.size() << " bytes";
            oldKept += now == old;
            newWritten += now == saved;
            EXPECT_EQ(work.otherFiles({"t.txt"}), std::vector<std::string>{}) << name;
            for (const std::string& kept : work.recoveryFiles())
                EXPECT_TRUE(readFile(kept) == saved) << name << ": " << kept << " is not the new text whole";
        }
    }
    // Both ends happened, so the kills did fall on the save as well.
    EXPECT_GT(oldKept, 0);
    EXPECT_GT(newWritten, 0);
}

TEST(Keeping, SaveWritesEveryHardLinkAndFollowsALinkToAFileNotThereYet) {
    WorkFolder work;
    work.write("t.txt", "old\r\n");
    fs::create_hard_link(work.path("t.txt"), work.path("u.txt"));
    RunResult r = work.run({"t.txt"}, "text X\n" + saveKey);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(work.read("t.txt"), "Xold\r\n");
    EXPECT_EQ(work.read("u.txt"), "Xold\r\n") << "the other link sees the new text";
    EXPECT_EQ(fs::hard_link_count(work.path("t.txt")), 2u);
    ASSERT_EQ(work.recoveryFiles().size(), 1u);
    EXPECT_EQ(readFile(work.recoveryFiles()[0]), "old\r\n") << "the old bytes were kept first";

    fs::create_directory(work.path("sub"));
    fs::create_symlink("sub/new.txt", work.path("l.txt"));
    r = work.run({"l.txt"}, "text new\n" + saveKey);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(work.path("l.txt")));
    EXPECT_EQ(work.read("sub/new.txt"), "new") << "the file the link names is created";
    EXPECT_TRUE(work.otherFiles({"t.txt", "u.txt", "l.txt", "sub"}).empty());
}

TEST(Keeping, AFileNameOf250BytesIsSaved) {
    WorkFolder work;
    const std::string name(250, 'n');
    work.write(name, "old");
    RunResult r = work.run({name}, "text X\n" + saveKey);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(work.read(name), "Xold");
    EXPECT_TRUE(work.otherFiles({name}).empty());
}

// The 45055th byte would be a lead byte: the text ends before it, and the
// character goes whole into the tail, so text typed at the end stands
// before it, never between its two bytes.
TEST(Keeping, ALongFileCutAtACharacterKeepsItWholeInTheTail) {
    WorkFolder work;
    const std::string H = hanziBytes(658);
    const std::string file = std::string(45054, 'a') + H + "tail\r\n";
    work.write("t.txt", file);
    RunResult r = work.run({"t.txt"}, saveKey);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(work.read("t.txt") == file) << "saved unchanged, byte for byte";
    r = work.run({"t.txt"}, "key 0 83\n" + endClick + "text X\ndump end.ppm\n" + saveKey);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(work.read("t.txt") == std::string(45053, 'a') + "X" + H + "tail\r\n");
}

}  // namespace
