// The log that the test plug-ins write to (through the exported
// `music_test_event`), for tests to read.
#pragma once

#include "music/winamp.h"

#include <string>
#include <vector>

struct PluginEvent {
    std::string who, what, arg;
    long value;
};

std::vector<PluginEvent> plugin_events();
void clear_plugin_events();
// "what" or "what(arg)" of one plug-in's events, in order; Write events are
// left out (see written_bytes).
std::vector<std::string> plugin_calls(const std::string& who);
long written_bytes(const std::string& who);

// Paths of the test plug-ins.
std::string test_plugin(const std::string& file);

// A host with the test input module "in_spcsp7" and output module "out_rec"
// loaded; prepared for "x.spc" when `prepare`.
void load_test_plugins(Winamp& host, bool prepare = true);
