/*
 * Grants or refuses extra threads: a test's forced choice overrides both `pays` and the processor
 * count.
 */
#include "print/second_thread.h"

#include "print/second_thread_test_hooks.h"

namespace {

SecondThread chosen = SecondThread::asTheMachineAllows;

}  // namespace

SecondThread chooseSecondThreadForTest(SecondThread choice) {
    const SecondThread was = chosen;
    chosen = choice;
    return was;
}

bool takeThreads(int together, bool pays) {
    if (chosen != SecondThread::asTheMachineAllows) return chosen == SecondThread::always;
    // Counted once, at the first call that no forced choice answers; later changes go unseen.
    static const int processors = usableProcessors();
    return pays && processors >= together;
}
