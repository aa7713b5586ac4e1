/*
 * Looks the sole argument up in a small table, builds the whole answer as one string, then writes
 * and flushes it, so the returned status tells whether it got out.
 */
#include "platform/standard_options.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/exit_status.h"

#ifndef HZ_VERSION
#error "HZ_VERSION must be set by the build (the version of the CMake project)"
#endif

const char* const hzVersion = HZ_VERSION;

namespace {

enum class StandardOption { help, version };

struct StandardOptionWord {
    const char* word;
    StandardOption option;
};
constexpr StandardOptionWord standardOptionWords[] = {
    {"--help", StandardOption::help},
    {"--version", StandardOption::version},
};

}  // namespace

std::optional<int> answerStandardOption(const ProgramAbout& about, int argc, char* argv[], FILE* out, FILE* errors) {
    if (argc != 2 || argv[1] == nullptr) return std::nullopt;
    for (const StandardOptionWord& w : standardOptionWords) {
        if (std::strcmp(argv[1], w.word) != 0) continue;
        std::string answer = w.option == StandardOption::help
                                 ? std::string(about.help)
                                 : std::string(about.name) + " (hz) " + hzVersion + "\n";
        errno = 0;
        bool written = std::fwrite(answer.data(), 1, answer.size(), out) == answer.size();
        // Buffered output may fail only here, as on a full disk. The flush stands first so it runs
        // even after a short write.
        written = std::fflush(out) == 0 && written;
        if (written) return exitSuccess;
        int err = errno != 0 ? errno : EIO;
        std::fprintf(errors, "%s: %s: %s\n", about.name, w.word, std::strerror(err));
        return exitFailure;
    }
    // The match is exact: "--Help" or "--help=x" ends here.
    return std::nullopt;
}
