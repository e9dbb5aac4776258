// Process priority on Linux: a nice value applied to every thread of the
// process (Linux's setpriority acts on one thread only).
#pragma once

#include "platform/window.h"

// The nice value used for each priority level of the Engine menu.
int nice_value_for(ProcessPriority p);
// Applies the level to every thread under /proc/self/task; false when the
// system refused it for any thread (raising needs root or RLIMIT_NICE).
bool apply_process_priority(ProcessPriority p);
// The level of the calling thread's nice value: the level with the nearest
// nice value (between two, the lower priority).
ProcessPriority current_process_priority();
