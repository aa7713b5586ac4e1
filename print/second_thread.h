// Threads for a printer's long work, beside the program's own: whether to
// take them, and starting one off the starter's processor
// (platform/processors.h says why).
#pragma once

#include <system_error>
#include <thread>
#include <utility>

#include "platform/processors.h"

// Whether work that `pays` for threads of its own (it is long enough) gets
// them, `together` threads then running at once, the program's own among
// them: a processor for each, unless a test chose
// (print/second_thread_test_hooks.h). Threads that outnumber the
// processors take turns, and their waits cost more than their work saves.
bool takeThreads(int together, bool pays);

// `work` on a thread of its own, kept off this thread's processor; an
// empty thread when none could be started.
template <typename Work>
std::thread startBeside(Work work) {
    const int startersProcessor = currentProcessor();
    try {
        return std::thread([startersProcessor, work = std::move(work)]() mutable {
            keepOffProcessor(startersProcessor);
            work();
        });
    } catch (const std::system_error&) {
        return std::thread();
    }
}
