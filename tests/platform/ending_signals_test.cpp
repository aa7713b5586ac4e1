// The signals that end a program from outside: the program's action runs,
// then the program ends by the signal; a held stretch is never cut. Each case
// runs in a child of its own (a death test), since it ends by the signal.
#include "platform/ending_signals.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

void say(const char* text) {
    if (::write(STDERR_FILENO, text, std::strlen(text)) < 0) std::_Exit(9);
}

void act(int signal) { say(signal == SIGTERM ? "kept on TERM\n" : signal == SIGHUP ? "kept on HUP\n" : "kept on INT\n"); }

TEST(EndingSignals, TheActionRunsOnceAndTheSignalEndsTheProgram) {
    struct Case {
        const char* name;
        int signal;
        const char* said;
    } cases[] = {
        {"SIGTERM", SIGTERM, "^kept on TERM\n$"},
        {"SIGHUP", SIGHUP, "^kept on HUP\n$"},
        {"SIGINT", SIGINT, "^kept on INT\n$"},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                catchEndingSignals(act);
                ::raise(c.signal);
                say("not ended\n");
                std::_Exit(0);
            },
            ::testing::KilledBySignal(c.signal), c.said)
            << c.name;
    }
}

TEST(EndingSignals, ASignalDuringAHeldStretchWaitsForItsEnd) {
    EXPECT_EXIT(
        {
            catchEndingSignals(act);
            holdEndingSignals();
            ::raise(SIGTERM);
            ::raise(SIGHUP);  // the latest one waiting is the one that ends it
            say("the stretch ran to its end\n");
            releaseEndingSignals();
            say("not ended\n");
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGHUP), "^the stretch ran to its end\nkept on HUP\n$");
}

void* sendFromAnotherThread(void*) {
    // The owner blocks nothing: a process-directed signal may land here, and
    // is passed on.
    ::pthread_kill(::pthread_self(), SIGTERM);
    return nullptr;
}

TEST(EndingSignals, ASignalAnotherThreadTakesIsActedOnInTheOwnersThread) {
    EXPECT_EXIT(
        {
            catchEndingSignals(act);
            holdEndingSignals();  // so that the owner's part shows: it waits for the release
            pthread_t other;
            if (::pthread_create(&other, nullptr, sendFromAnotherThread, nullptr) != 0) std::_Exit(8);
            ::pthread_join(other, nullptr);
            say("joined\n");
            releaseEndingSignals();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "^joined\nkept on TERM\n$");
}

}  // namespace
