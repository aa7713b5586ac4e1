// A second thread for a printer's long work, beside the program's own:
// whether to take one, and starting it off the starter's processor
// (platform/processors.h says why).
#pragma once

#include <system_error>
#include <thread>
#include <utility>

#include "platform/processors.h"

// Whether work that `pays` a second thread (it is long enough) gets one: a
// processor to spare, unless a test chose (print/second_thread_test_hooks.h).
bool takeSecondThread(bool pays);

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
