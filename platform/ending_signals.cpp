#include "platform/ending_signals.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGINT};

struct EndingSignals {
    EndingAction action = nullptr;       // what the program keeps before it ends
    pthread_t owner{};                   // the thread the action runs in
    volatile sig_atomic_t held = 0;      // a stretch that must not be cut is running
    volatile sig_atomic_t waiting = 0;   // the signal that came while held; 0: none
    volatile sig_atomic_t acted = 0;     // the action has run
};

EndingSignals E;

// The action, then the signal's own default: the program ends by it.
[[noreturn]] void endBy(int signal) {
    if (!E.acted) {
        E.acted = 1;
        if (E.action) E.action(signal);
    }
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    // Inside the handler the signal is blocked; it must get through now.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the default action of all three ends the program
}

void onEndingSignal(int signal) {
    const int savedErrno = errno;
    if (!::pthread_equal(::pthread_self(), E.owner)) {
        ::pthread_kill(E.owner, signal);
    } else if (E.held) {
        E.waiting = signal;
    } else {
        endBy(signal);
    }
    errno = savedErrno;
}

}  // namespace

void catchEndingSignals(EndingAction action) {
    E.action = action;
    E.owner = ::pthread_self();
    struct sigaction handler {};
    handler.sa_handler = onEndingSignal;
    sigemptyset(&handler.sa_mask);
    for (int s : endingSignals) sigaddset(&handler.sa_mask, s);  // one at a time
    handler.sa_flags = SA_RESTART;
    for (int s : endingSignals) ::sigaction(s, &handler, nullptr);
}

void holdEndingSignals() {
    E.held = 1;
    // The held stretch's own stores must not move before the flag.
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void releaseEndingSignals() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    E.held = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (int signal = E.waiting) endBy(signal);
}
