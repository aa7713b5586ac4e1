// cpu_time: runs a command and prints its processor time (user and system,
// with the children it waited for) and wall time in microseconds; the shell
// times only to the hundredth. The command shares cpu_time's output, so it
// must write to files of its own; the figures follow on a line alone.
// With -i FILE the command reads FILE as its input.
//
//   cpu_time [-i FILE] COMMAND [ARG ...]
//
// Exit status: the command's own, 127 when it could not be started.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    int first = 1;
    const char* input = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "-i") == 0) {
        input = argv[2];
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: cpu_time [-i FILE] COMMAND [ARG ...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("cpu_time: fork");
        return 127;
    }
    if (child == 0) {
        if (input != nullptr) {
            const int fd = ::open(input, O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) {
                std::perror(input);
                ::_exit(127);
            }
        }
        ::execvp(argv[first], argv + first);
        std::perror(argv[first]);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child) {
        std::perror("cpu_time: wait");
        return 127;
    }
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const long long us = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec +
                         usage.ru_stime.tv_usec;
    std::printf("%lld %lld\n", us, static_cast<long long>(wall.count()));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
