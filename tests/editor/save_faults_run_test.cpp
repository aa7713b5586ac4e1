// hzedit run as a user runs it, against what breaks a save or a keep: a file
// changed under the editor, a recovery folder that is not the user's own, no
// place to keep a text in, a keep killed half-way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "run_support.h"

namespace {

const std::string saveKey = "key 26\n";
const std::string escKey = "key 27\n";

// Runs hzedit on t.txt with `edits`, then holds it in a screen dump into a
// pipe while `meanwhile` acts, then lets it go on to `ending`.
RunResult runInterrupted(const WorkFolder& work, const std::string& edits, const std::function<void()>& meanwhile,
                         const std::string& ending, std::vector<std::pair<std::string, std::string>> env = {}) {
    RunResult r;
    if (::mkfifo(work.path("pipe").c_str(), 0600) != 0) return r;
    int reader = ::open(work.path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
    pid_t pid = work.start({"t.txt"}, edits + "dump pipe\n" + ending, std::move(env));
    pollfd arrived{reader, POLLIN, 0};
    if (::poll(&arrived, 1, 60000) == 1) meanwhile();
    char buffer[1 << 16];
    for (;;) {
        pollfd more{reader, POLLIN, 0};
        if (::poll(&more, 1, 60000) != 1) break;
        if (::read(reader, buffer, sizeof buffer) <= 0) break;
    }
    ::close(reader);
    r.status = waitForProgramEnd(pid, 60000);
    r.err = work.keeping().read("err.txt");
    fs::remove(work.path("pipe"));
    return r;
}

// The files under `folder`, at any depth.
std::vector<std::string> filesUnder(const std::string& folder) {
    std::vector<std::string> found;
    if (!fs::is_directory(folder)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) found.push_back(entry.path());
    return found;
}

// state/hz/recovery as the editor makes it: the user's, 0700.
void makeOwnFolders(const WorkFolder& work) {
    for (const char* folder : {"state", "state/hz", "state/hz/recovery"}) {
        fs::create_directories(work.keeping().path(folder));
        fs::permissions(work.keeping().path(folder), fs::perms(0700));
    }
}

// A file changed under the editor between loading and Save is left as the
// other program made it; the text is kept, and the message says where.
TEST(SaveFaults, AFileThatIsNotTheOneReadIsNeverReplaced) {
    struct Case {
        const char* name;
        std::function<void(const WorkFolder&)> change;
        std::string expected;  // t.txt afterwards, read through its name
    };
    const Case cases[] = {
        {"another program wrote it", [](const WorkFolder& w) { w.write("t.txt", "theirs\n"); }, "theirs\n"},
        {"the same size, written later",
         [](const WorkFolder& w) {
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             w.write("t.txt", "ABC\r\n");
         },
         "ABC\r\n"},
        {"a second editor saved it (a new file renamed over it)",
         [](const WorkFolder& w) {
             w.write("second", "saved by the second editor\n");
             fs::rename(w.path("second"), w.path("t.txt"));
         },
         "saved by the second editor\n"},
        {"replaced by a symbolic link",
         [](const WorkFolder& w) {
             fs::remove(w.path("t.txt"));
             fs::create_symlink("victim.txt", w.path("t.txt"));
         },
         "victim\n"},
        {"made by another program where none was", nullptr, "made meanwhile\n"},
    };
    for (const Case& c : cases) {
        WorkFolder work;
        work.write("victim.txt", "victim\n");
        if (c.change) work.write("t.txt", "abc\r\n");
        auto change = c.change ? std::function<void()>([&] { c.change(work); })
                               : std::function<void()>([&] { work.write("t.txt", "made meanwhile\n"); });
        RunResult r = runInterrupted(work, "text X\n", change, saveKey);
        EXPECT_EQ(r.status, 1) << c.name << ": " << r.err;
        EXPECT_EQ(work.read("t.txt"), c.expected) << c.name;
        EXPECT_EQ(work.read("victim.txt"), "victim\n") << c.name;
        std::vector<std::string> kept = work.recoveryFiles();
        ASSERT_EQ(kept.size(), 1u) << c.name << ": " << r.err;
        EXPECT_EQ(readFile(kept[0]), c.change ? "Xabc\r\n" : "X") << c.name;
        EXPECT_EQ(r.err, "hzedit: t.txt changed since it was read; your text is kept in " + kept[0] + "\n") << c.name;
    }
}

// The recovery folder is used only when it is the user's own; otherwise a
// private folder under TMPDIR, else /tmp, serves and the message says why.
TEST(SaveFaults, ATextIsKeptOnlyWhereNoOtherUserCanReachIt) {
    struct Case {
        const char* name;
        std::function<void(const WorkFolder&)> prepare;
        std::vector<std::pair<std::string, std::string>> env;
        std::string passedOver;  // the reasons, "$STATE" standing for the state folder
        bool inTmp;              // kept under /tmp, not under TMPDIR
    };
    auto openFolder = [](const WorkFolder& w, const char* folder) {
        makeOwnFolders(w);
        fs::permissions(w.keeping().path(folder), fs::perms(0777));
    };
    const Case cases[] = {
        {"hz/recovery open to all (0777)", [&](const WorkFolder& w) { openFolder(w, "state/hz/recovery"); }, {},
         "$STATE/hz/recovery: it is open to group or others", false},
        {"hz open to all (0777)", [&](const WorkFolder& w) { openFolder(w, "state/hz"); }, {},
         "$STATE/hz: it is open to group or others", false},
        {"hz/recovery a symbolic link to a folder of others",
         [](const WorkFolder& w) {
             makeOwnFolders(w);
             fs::remove(w.keeping().path("state/hz/recovery"));
             fs::create_directories(w.keeping().path("elsewhere"));
             fs::create_directory_symlink(w.keeping().path("elsewhere"), w.keeping().path("state/hz/recovery"));
         },
         {}, "$STATE/hz/recovery: Not a directory", false},
        {"no recovery folder and TMPDIR a missing folder",
         [](const WorkFolder& w) { w.keeping().write("blocked", "a file"); },
         {{"XDG_STATE_HOME", "$KEEPING/blocked"}, {"TMPDIR", "$KEEPING/missing"}},
         "$KEEPING/blocked: Not a directory; $KEEPING/missing: No such file or directory", true},
    };
    for (const Case& c : cases) {
        WorkFolder work;
        work.write("t.txt", "abc");
        c.prepare(work);
        auto expand = [&](std::string s) {
            for (auto [from, to] : {std::pair<std::string, std::string>{"$STATE", work.keeping().path("state")},
                                    {"$KEEPING", work.keeping().path("")}}) {
                if (!to.empty() && to.back() == '/') to.pop_back();
                for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
            }
            return s;
        };
        auto env = c.env;
        for (auto& [name, value] : env) value = expand(value);
        RunResult r = work.run({"t.txt"}, "text X\n" + escKey, env);
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        EXPECT_TRUE(filesUnder(work.keeping().path("state/hz")).empty()) << c.name << ": nothing in a folder of others";
        EXPECT_TRUE(filesUnder(work.keeping().path("elsewhere")).empty()) << c.name;
        std::smatch kept;
        const std::string under = c.inTmp ? "/tmp" : work.spareFolder();
        ASSERT_TRUE(std::regex_match(r.err, kept, std::regex("hzedit: unsaved changes kept in (.*/hzedit-[^/]{6}/t\\.txt-\\d{8}-\\d{6}) \\(not in (.*)\\)\n")))
            << c.name << ": " << r.err;
        const fs::path path = kept[1].str();
        EXPECT_EQ(path.parent_path().parent_path(), fs::path(under)) << c.name;
        EXPECT_EQ(kept[2].str(), expand(c.passedOver)) << c.name;
        EXPECT_EQ(readFile(path), "Xabc") << c.name;
        EXPECT_EQ(fs::status(path.parent_path()).permissions(), fs::perms(0700)) << c.name;
        EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600)) << c.name;
        if (c.inTmp) fs::remove_all(path.parent_path());  // made in the system's /tmp: not left there
    }
}

// A folder of another user can only be made by root; without root, the
// folders open to others above stand for it.
TEST(SaveFaults, ARecoveryFolderOfAnotherUserIsNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    WorkFolder work;
    work.write("t.txt", "abc");
    makeOwnFolders(work);
    ASSERT_EQ(::chown(work.keeping().path("state/hz/recovery").c_str(), 65534, 65534), 0);
    RunResult r = work.run({"t.txt"}, "text X\n" + escKey);
    EXPECT_NE(r.err.find("(not in " + work.recoveryFolder() + ": it belongs to another user)"), std::string::npos)
        << r.err;
    EXPECT_TRUE(filesUnder(work.recoveryFolder()).empty());
}

// kill -9 at random moments of saves of a file with two links, whose old
// bytes are kept before the file is written in place: every kept file in the
// recovery folder is the old text whole, never a part of it.
TEST(SaveFaults, AKeepKilledHalfWayLeavesNoCutShortFile) {
    constexpr int kills = 40;
    const std::string old(8 << 20, 'a');
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 400);
    int keptWhole = 0;
    for (int k = 0; k < kills; ++k) {
        WorkFolder work;
        work.write("t.txt", old);
        fs::create_hard_link(work.path("t.txt"), work.path("u.txt"));
        // The text fills the buffer: a Del first makes room for the X, so
        // that the text is changed and Save writes it (an unchanged one is
        // left as it is).
        pid_t pid = work.start({"t.txt"}, "key 0 83\ntext X\n" + saveKey);
        const int at = moment(random);
        std::this_thread::sleep_for(std::chrono::milliseconds(at));
        ::kill(pid, SIGKILL);
        waitForProgramEnd(pid, 60000);
        const std::string name = "kill at " + std::to_string(at) + " ms (seed " + std::to_string(seed) + ")";
        for (const std::string& kept : work.recoveryFiles()) {
            EXPECT_TRUE(readFile(kept) == old) << name << ": " << kept << " is cut short";
            ++keptWhole;
        }
        EXPECT_TRUE(work.otherFiles({"t.txt", "u.txt"}).empty()) << name;
    }
    EXPECT_GT(keptWhole, 0) << "no kill fell after a keep";
}

}  // namespace
