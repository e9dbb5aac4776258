/*
 * Turns priority levels into Linux nice values and back. Applying a level walks the thread list in
 * /proc and sets the same nice value on what it finds there, while reading a level looks at the
 * calling thread and picks the nearest entry of the same table, so both directions share
 * nice_value_for.
 */
#include "platform/process_priority.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

int nice_value_for(ProcessPriority p) {
    switch (p) {
        case ProcessPriority::Idle: return 19;
        case ProcessPriority::BelowNormal: return 10;
        case ProcessPriority::Normal: return 0;
        case ProcessPriority::AboveNormal: return -5;
        case ProcessPriority::High: return -10;
        case ProcessPriority::RealTime: return -20;
    }
    return 0;
}

ProcessPriority current_process_priority() {
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells an error from a
    // result.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (nice == -1 && errno != 0) return ProcessPriority::Normal;
    // Starting at Idle with a strict comparison keeps the lower level on a tie: nice 5 lies 5 from
    // both 10 and 0 and gives BelowNormal.
    ProcessPriority best = ProcessPriority::Idle;
    for (ProcessPriority p : {ProcessPriority::Idle, ProcessPriority::BelowNormal, ProcessPriority::Normal,
                              ProcessPriority::AboveNormal, ProcessPriority::High, ProcessPriority::RealTime})
        if (std::abs(nice_value_for(p) - nice) < std::abs(nice_value_for(best) - nice)) best = p;
    return best;
}

bool apply_process_priority(ProcessPriority p) {
    const int nice = nice_value_for(p);
    bool ok = true;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return setpriority(PRIO_PROCESS, 0, nice) == 0;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const int tid = std::atoi(e->d_name);
        // ESRCH means the thread ended after it was listed, which is no refusal.
        if (setpriority(PRIO_PROCESS, id_t(tid), nice) != 0 && errno != ESRCH) ok = false;
    }
    closedir(dir);
    return ok;
}
