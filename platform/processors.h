// The processors a process may run on: its affinity set, which a `taskset`
// or a container narrows, not every processor of the machine. Linux may
// start a new thread on its starter's processor and keep two threads that
// wait on each other together there, taking turns; a helper thread meant to
// run beside its starter keeps off the starter's processor.
#pragma once

// At least 1.
int usableProcessors();

// The processor the calling thread runs on now; -1 when it cannot be told.
int currentProcessor();

// Keeps the calling thread off `processor` from now on, within the
// process's own set. False, changing nothing, when it cannot.
bool keepOffProcessor(int processor);
