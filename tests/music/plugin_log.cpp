/*
 * Keeps a record of what the plug-ins report through one exported C function, for tests to read
 * back. One mutex guards both stores: the ordered event list, and the per-plug-in sums of Write
 * values, which never enter that list. Readers get copies.
 */
#include "plugin_log.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace {
std::mutex mu;
std::vector<PluginEvent> events;
std::map<std::string, long> written;
}  // namespace

// C linkage and default visibility let a plug-in find this by its plain name with dlsym.
extern "C" __attribute__((visibility("default"))) void music_test_event(const char* who,
                                                                         const char* what,
                                                                         const char* arg,
                                                                         long value) {
    std::lock_guard<std::mutex> lock(mu);
    if (std::string(what) == "Write") {
        written[who] += value;
        return;
    }
    events.push_back({who, what, arg, value});
}

std::vector<PluginEvent> plugin_events() {
    std::lock_guard<std::mutex> lock(mu);
    return events;
}

void clear_plugin_events() {
    std::lock_guard<std::mutex> lock(mu);
    events.clear();
    written.clear();
}

std::vector<std::string> plugin_calls(const std::string& who) {
    std::vector<std::string> calls;
    // Iterates over a copy, so mu is free here; locking it around this call would deadlock.
    for (const PluginEvent& e : plugin_events()) {
        if (e.who != who) continue;
        calls.push_back(e.arg.empty() ? e.what : e.what + "(" + e.arg + ")");
    }
    return calls;
}

long written_bytes(const std::string& who) {
    std::lock_guard<std::mutex> lock(mu);
    // operator[] inserts 0 for a name without writes.
    return written[who];
}

std::string test_plugin(const std::string& file) { return std::string(MUSIC_PLUGIN_DIR) + "/" + file; }

void load_test_plugins(Winamp& host, bool prepare) {
    ASSERT_EQ(host.LoadInputPlugin("in_spcsp7.so", MUSIC_PLUGIN_DIR), 1);
    ASSERT_EQ(host.LoadOutputPlugin("out_rec.so", MUSIC_PLUGIN_DIR), 1);
    if (prepare) {
        ASSERT_EQ(host.PreparePlugin("x.spc", nullptr), 1);
    }
}
