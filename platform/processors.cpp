/*
 * Reads and narrows the calling thread's affinity mask on Linux; elsewhere each function gives its
 * fixed fallback.
 */
#include "platform/processors.h"

#ifdef __linux__
#include <sched.h>
#endif

int usableProcessors() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
#endif
    return 1;
}

int currentProcessor() {
#ifdef __linux__
    return sched_getcpu();
#else
    return -1;
#endif
}

bool keepOffProcessor(int processor) {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (processor < 0 || processor >= CPU_SETSIZE || sched_getaffinity(0, sizeof set, &set) != 0) return false;
    // The set must keep one processor: {2,3} without 3 becomes {2}, but {3} is left as it is and
    // gives false.
    if (!CPU_ISSET(processor, &set) || CPU_COUNT(&set) < 2) return false;
    CPU_CLR(processor, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
#else
    (void)processor;
    return false;
#endif
}
