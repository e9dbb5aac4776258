// The working folder of the installed engine. Installed under a prefix, the
// engine runs in a folder of the user's own, $XDG_DATA_HOME/vantor (by default
// ~/.local/share/vantor), where it finds, as everywhere, its data files under
// Resources/ and its plug-ins under PlugIns/: they are copied there from the
// installation, and copied again when the installation changes. What the user
// and the import put there (Configuration.INI, the imported files, music) is
// never overwritten. The demo levels get a folder of their own, "demo" inside
// it, where the installed demo image is imported once. A build that is not
// installed keeps running in the folder it was started in.
#pragma once

#include <string>

// Where the installed files lie: the data folder (share/vantor, with
// Resources/ and demo/), the plug-in folder (lib/vantor) and the programs'
// folder (bin, for vantor-import).
struct InstalledFiles {
    std::string data, plugins, programs;
};

// $XDG_DATA_HOME/vantor, or ~/.local/share/vantor when XDG_DATA_HOME is unset,
// empty or not absolute; empty when there is no home folder either.
std::string user_data_folder();

// The readers of a user folder's Configuration.INI: whether it records a
// finished import (hasextracted = 402, in any section); and AutoRun switched
// on in it unless it names runimmediate already, keeping every other line.
bool import_is_done(const std::string& folder);
bool switch_autorun_on(const std::string& folder, std::string* error);

// The name of the stamp file in a provided folder: what was copied, from where.
extern const char* const PROVIDED_STAMP;

// Creates `folder` (and its parents) and copies the installed data files and
// plug-ins into it: all of them when the installation differs from the one
// the folder's stamp names, otherwise only those that are missing. With
// `demo`, the demo's own files (its music) too. False, with the reason in
// `*error`, when the folder cannot be made or a file cannot be copied.
bool provide_installed_files(const InstalledFiles& from, const std::string& folder, bool demo,
                             std::string* error);

// The demo folder imported from the installed demo image, once: a copy of the
// image is imported there by vantor-import and AutoRun is switched on. True
// when the folder holds a finished import.
bool import_demo_once(const InstalledFiles& from, const std::string& folder, std::string* error);

// Makes sure that an existing user folder is the user's alone before
// anything of it is used: the folder must belong to the user, and one that
// others may enter is made private (0700), which `*notice` then tells. Its
// own entries Resources and PlugIns, and every folder below them, must be
// real folders of the user's: a link to a folder there (it would have the
// installation and the import write elsewhere) or a folder of another user
// is refused, with the reason, naming it, in `*error`. A folder that does not
// exist yet passes; it is created private.
bool secure_user_folder(const std::string& folder, std::string* notice, std::string* error);

// Chooses the engine's working folder and changes into it: for an installed
// engine its user folder (or, with `demo`, the demo folder), secured and
// provided as above; for a build, the folder it was started in (with `demo`,
// the build's demo folder, build/demo). False, with the reason in `*error`,
// when that is not possible; `*notice` tells what was changed on the way.
bool enter_working_folder(bool demo, std::string* notice, std::string* error);
