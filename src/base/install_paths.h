// Where the programs find the files installed with them. The engine names
// every file relative to its working folder; these helpers say where the
// installed copies lie, so the installed engine can provide them in its
// working folder and the tools can fall back on them.
#pragma once

#include <string>
#include <vector>

// The data files the engine expects in its working folder and never writes,
// relative to it.
const std::vector<std::string>& installed_data_files();
// The plug-ins it loads, relative to its working folder.
const std::vector<std::string>& installed_plugin_files();

// The folder of the running program (from /proc/self/exe).
std::string program_folder();
// PREFIX/share/vantor and PREFIX/lib/vantor when the running program is an
// installed one (PREFIX/bin/...); empty otherwise.
std::string installed_data_folder();
std::string installed_plugin_folder();
// The run folder of the build the running program belongs to (build/run
// beside build/bin); empty when there is none.
std::string build_run_folder();

// `relative` itself when it exists in the working folder; otherwise, once a
// tool has allowed it, the installed copy, then the one in the build's run
// folder; `relative` again when none exists. The tools run in any folder of
// imported files; the engine keeps to its working folder.
std::string find_data_file(const std::string& relative);
void allow_installed_data_files();
