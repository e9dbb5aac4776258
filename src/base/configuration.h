// Configuration.INI: its section "settings" (and the key bindings' section
// "controls"), read and written through the graphics library's configuration
// functions.
//
// The library's configuration code has no lock of its own, and the file is
// used from two threads: menu commands write keys on the window thread while
// the engine thread reads them, stores `hasextracted` and starts library
// drivers that read their own sections. Every access therefore goes through
// these functions, which hold one lock; a library call that reads the
// configuration by itself runs inside `with_configuration_locked`.
#pragma once

#include "base/notice.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

extern const char* const CONFIGURATION_FILE;  // "Configuration.INI"

// Checks the configuration file and hands it to the library
// (`set_config_file`). A file that is no plausible text file would make the
// library's parser spin or misread it: it is moved aside to
// "Configuration.INI.bad" (or the first free "Configuration.INI.bad.N"), the
// returned note says so (for the caller to show), and the program goes on
// with the default settings.
[[nodiscard]] Notices open_configuration_file();

// Why `bytes` are not a plausible configuration text, or "" when they are:
// at most 256 KiB, UTF-8 text without control characters other than tab,
// CR and LF, lines of at most 4096 bytes, and of at most 255 where they hold
// characters beyond ASCII.
std::string implausible_configuration_reason(const std::string& bytes);

// Every key stored goes to the file at once (not only at exit, so that a
// logout or a crash loses no choice): the file is read as it stands on disk,
// only that key changes, and it is replaced safely, never left half-written.
int config_get_int(const char* key, int def);
void config_set_int(const char* key, int value);
int config_get_hex(const char* key, int def);
void config_set_hex(const char* key, int value);
// True when the key is present in the section, also with an empty value
// (the library's string getter treats an empty value as missing).
bool config_has_key(const char* key);
// Removes the key from the section.
void config_remove_key(const char* key);
void config_flush();

// Other sections (the key bindings' [controls]): every key with its value, in
// file order, and setting a key's value (null removes the key).
std::vector<std::pair<std::string, std::string>> config_section_entries(const char* section);
void config_set_section_string(const char* section, const char* key, const char* value);

// Runs `fn` holding the configuration lock: for library calls that read the
// configuration themselves (installing the sound, input and timer drivers).
// `fn` must not wait for the window thread.
void with_configuration_locked(const std::function<void()>& fn);

// The same with an empty configuration in place of the stored one, which is
// back, unchanged, when `fn` returns: for a driver that could not be
// installed with the stored settings.
void with_no_stored_settings(const std::function<void()>& fn);
