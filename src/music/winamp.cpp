// The plug-in host.
#include "music/winamp.h"

#include "base/file_checks.h"
#include "base/regular_file.h"
#include "music/plugin_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Loads plug-in libraries, keeps the module records their entry points return, and routes playback
// calls to one chosen pair of modules. The order is fixed: load an input and an output module,
// call PreparePlugin with a file name to pick the first input module that lists its extension,
// then use Play and the other controls. A ready flag guards that order: replacing or freeing
// either side clears it, and a control of the chosen pair then shows an error box. Records are
// used only while their libraries are loaded, so freeing runs Quit before dlclose and drops the
// pointers.
int Winamp::_bitrate = 0;
int Winamp::_rate = 0;
int Winamp::_stereo = 0;
int Winamp::_synched = 0;

namespace {

// Paths and composed error texts live in buffers of this size.
const size_t PATH_SIZE = 260;
const char SCAN_PATTERN[] = "in_*.so";

// Host functions for the modules' visualisation and effect hooks: there is no
// visualisation and no effect, so they do nothing or report "off".
void SAVSAInit(int, int) {}
void SAVSADeInit() {}
void SAAddPCMData(void*, int, int, int) {}
int SAGetMode() { return 0; }
void SAAdd(void*, int, int) {}
void VSAAddPCMData(void*, int, int, int) {}
int VSAGetMode(int*, int*) { return 0; }
void VSAAdd(void*, int) {}
void VSASetInfo(int, int) {}
int dsp_isactive() { return 0; }
// Hands back the same count, so the block is neither lengthened nor shortened and its samples stay
// untouched.
int dsp_dosamples(short*, int numsamples, int, int, int) { return numsamples; }

// The box function the module records carry. The records have no room for
// their host, so the sink of the host that set up the latest module takes
// the modules' boxes; a box with an owner is the main window's.
NoticeSink* g_module_notices = nullptr;

int host_message_box(HWND owner, const char* text, const char* caption, unsigned style) {
    if (!g_module_notices) return IDOK;
    return g_module_notices->notify(Notice{text ? text : "", caption ? caption : "", style, owner != nullptr});
}

enum class LoadResult { Ok, NoLibrary, NoEntry, Refused, Unfit };

// The record versions the host knows, and the functions it calls (or hands
// on to the input module, for an output record), which must all be set
// before the host writes anything into a record: a record of another layout
// would be written past its end.
constexpr int IN_MODULE_VERSION = 0x100, OUT_MODULE_VERSION = 0x10;

bool fits(const In_Module* m) {
    return m->version == IN_MODULE_VERSION && m->Init && m->Quit && m->Play && m->Pause && m->UnPause &&
           m->IsPaused && m->Stop && m->GetLength && m->GetOutputTime && m->SetOutputTime && m->SetVolume &&
           m->SetPan;
}

bool fits(const Out_Module* m) {
    return m->version == OUT_MODULE_VERSION && m->Init && m->Quit && m->Open && m->Close && m->Write &&
           m->CanWrite && m->IsPlaying && m->Pause && m->SetVolume && m->SetPan && m->Flush && m->GetOutputTime &&
           m->GetWrittenTime;
}

// Libraries are far smaller; anything larger is refused without reading it.
const size_t MAX_LIBRARY_BYTES = 256u << 20;

// Loads a library and asks its entry point for the module record; unloads it
// again when there is no record. A name without a folder is taken from the
// working directory, never from the system's library path. A library that
// others could have changed is Refused, with the reason in `*refusal`; a
// record that does not fit the host is Unfit, and its library unloaded.
template <typename Module>
LoadResult load_module(const char* path, const char* entry, void** lib, Module** record, std::string* refusal) {
    std::string where = path;
    if (where.find('/') == std::string::npos) where = "./" + where;
    *record = nullptr;
    *lib = nullptr;
    const int fd = open_plugin_file(where, refusal);
    if (fd < 0) return refusal->empty() ? LoadResult::NoLibrary : LoadResult::Refused;
    // The dynamic loader maps what the headers say without checking it
    // against the file: a truncated library kills the process with SIGBUS.
    std::vector<unsigned char> bytes;
    const bool complete = read_descriptor(fd, MAX_LIBRARY_BYTES, &bytes) == ReadResult::Read &&
                          elf_bytes_are_complete(bytes.data(), bytes.size());
    if (complete)
        *lib = load_plugin_descriptor(fd, RTLD_NOW | RTLD_LOCAL);
    else
        close(fd);
    if (!*lib) return LoadResult::NoLibrary;
    if (void* fn = dlsym(*lib, entry)) *record = reinterpret_cast<Module* (*)()>(fn)();
    const LoadResult result = !*record ? LoadResult::NoEntry : fits(*record) ? LoadResult::Ok : LoadResult::Unfit;
    if (result != LoadResult::Ok) {
        unload_plugin(*lib);
        *lib = nullptr;
        *record = nullptr;
    }
    return result;
}

// Composed texts are cut to their buffer on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-truncation"
void compose(char (&buf)[PATH_SIZE], const char* format, const char* arg) {
    snprintf(buf, sizeof buf, format, arg);
}
#pragma GCC diagnostic pop

// "dir/name" or "name" into a path buffer; false when it does not fit.
bool compose_path(char (&buf)[PATH_SIZE], const char* dir, const char* name) {
    int n = dir ? snprintf(buf, sizeof buf, "%s/%s", dir, name)
                : snprintf(buf, sizeof buf, "%s", name);
    // snprintf returns the length of the full text without the terminator, so 259 fits the
    // 260-byte buffer and 260 does not. After a misfit the buffer still holds the cut text, which
    // the named loads show in their error box.
    return n >= 0 && static_cast<size_t>(n) < sizeof buf;
}

// Uses the /proc link to the executable, so a scan does not depend on the working directory. For
// /opt/game/run the result is /opt/game; when the link cannot be read it is ".".
std::string program_folder() {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return ".";
    // readlink writes no terminator; the length passed above leaves one byte free for it.
    exe[n] = '\0';
    std::string path = exe;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The names in `folder` that match the scan pattern, in name order so that a
// scan loads the same modules in the same order on every file system.
std::vector<std::string> scan_folder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened gives the same empty list as one without matches.
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        if (fnmatch(SCAN_PATTERN, e->d_name, 0) != 0) continue;
        struct stat st;
        std::string full = folder + "/" + e->d_name;
        // stat follows links, so a link to a folder is dropped too. An entry whose stat fails
        // stays in the list and is left for load_module to judge.
        if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        names.push_back(e->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string upper(const char* s) {
    std::string r = s;
    // toupper is undefined for negative values other than EOF, which a plain char can hold for
    // bytes above 127, hence the cast to unsigned first.
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// Gives the caller defined results when no module fills them. Either pointer may be null.
void clear_file_info(char* title, int* length_in_ms) {
    if (title) title[0] = '\0';
    if (length_in_ms) *length_in_ms = 0;
}

}  // namespace

Winamp::Winamp(NoticeSink* notices)
    : in(nullptr), out(nullptr), _in(nullptr), _numIn(0), _selIn(0), _out(nullptr), _numOut(0),
      _selOut(0), _ready(0), _notices(notices) {
    _errorMessage[0] = '\0';
}

Winamp::~Winamp() {
    FreeOutputPlugin();
    FreeInputPlugin();
    if (g_module_notices == _notices) g_module_notices = nullptr;
}

void Winamp::Error(const char* str) {
    if (!str) str = "";
    size_t n = strnlen(str, sizeof _errorMessage - 1);
    memcpy(_errorMessage, str, n);
    _errorMessage[n] = '\0';
    if (_notices) _notices->notify(Notice{str, "WinAMP Error!", MB_OK | MB_ICONWARNING, false});
}

// Input modules call this through the pointer that _setupInModule gives them. A plain function
// pointer carries no object, so the method is static and the values are shared by all hosts. -1
// leaves a value alone: SetInfo(-1, 32000, 2, -1) changes only the rate and the stereo value.
void Winamp::SetInfo(int bitrate, int srate, int stereo, int synched) {
    if (bitrate != -1) _bitrate = bitrate;
    if (srate != -1) _rate = srate;
    if (stereo != -1) _stereo = stereo;
    if (synched != -1) _synched = synched;
}

void Winamp::_setupInModule(In_Module* mod, void* lib) {
    mod->hDllInstance = lib;
    g_module_notices = _notices;
    mod->hostMessageBox = host_message_box;
    if (mod->Init) mod->Init();
    mod->hMainWindow = nullptr;
    mod->SAVSAInit = SAVSAInit;
    mod->SAVSADeInit = SAVSADeInit;
    mod->SAAddPCMData = SAAddPCMData;
    mod->SAAdd = SAAdd;
    mod->VSAAddPCMData = VSAAddPCMData;
    mod->VSAAdd = VSAAdd;
    mod->VSASetInfo = VSASetInfo;
    mod->SAGetMode = SAGetMode;
    mod->VSAGetMode = VSAGetMode;
    mod->dsp_isactive = dsp_isactive;
    mod->dsp_dosamples = dsp_dosamples;
    mod->SetInfo = Winamp::SetInfo;
}

// Reports a library that a loader could not use, under `shownName`.
void Winamp::_loadError(int result, const char* shownName, const std::string& refusal) {
    _refused = result == static_cast<int>(LoadResult::Refused);
    if (_refused) {
        Error(("The plug-in \"" + std::string(shownName) + "\" is not loaded, because " + refusal +
               ".\nA plug-in runs with your rights, so it and its folder must belong to you or to the system "
               "and be writable by no one else.\nVANTOR runs on without music.")
                  .c_str());
        return;
    }
    char text[PATH_SIZE];
    const LoadResult r = static_cast<LoadResult>(result);
    compose(text,
            r == LoadResult::NoLibrary ? "Can't load %s"
            : r == LoadResult::Unfit   ? "Can't use %s: its plug-in record is of another version or lacks functions"
                                       : "Can't get interface with %s",
            shownName);
    Error(text);
}

int Winamp::LoadInputPlugin(const char* pluginName, const char* pluginDir) {
    if (_numIn > 0 || _in) FreeInputPlugin();
    _numIn = 0;
    _selIn = 0;
    _ready = 0;

    char path[PATH_SIZE];
    void* lib = nullptr;
    In_Module* record = nullptr;
    std::string refusal;
    if (pluginName) {
        // A path that does not fit its buffer is not loaded under a cut name.
        LoadResult r = compose_path(path, pluginDir, pluginName)
                           ? load_module(path, WINAMP_IN_ENTRY, &lib, &record, &refusal)
                           : LoadResult::NoLibrary;
        if (r != LoadResult::Ok) {
            _loadError(static_cast<int>(r), path, refusal);
            return 0;
        }
        _in = new IN_MOD_POINTER[1];
        _in[0] = record;
        _setupInModule(_in[0], lib);
        _numIn = 1;
        return 1;
    }

    std::string folder = pluginDir ? pluginDir : program_folder();
    std::vector<std::string> names = scan_folder(folder);
    if (names.empty()) return 0;
    _in = new IN_MOD_POINTER[names.size()];
    int accepted = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        LoadResult r = compose_path(path, folder.c_str(), names[i].c_str())
                           ? load_module(path, WINAMP_IN_ENTRY, &lib, &record, &refusal)
                           : LoadResult::NoLibrary;
        if (r != LoadResult::Ok) {
            if (i > 0) continue;  // a later library that cannot be used is skipped
            _loadError(static_cast<int>(r), names[i].c_str(), refusal);
            delete[] _in;
            _in = nullptr;
            return 0;
        }
        _in[accepted] = record;
        _setupInModule(_in[accepted], lib);
        ++accepted;
    }
    _numIn = accepted;
    return accepted;
}

int Winamp::LoadOutputPlugin(const char* pluginName, const char* pluginDir) {
    if (!pluginName) {
        Error("Need plugin name");
        return 0;
    }
    if (_numOut > 0 || _out) FreeOutputPlugin();
    _numOut = 0;
    _selOut = 0;
    _ready = 0;

    char path[PATH_SIZE];
    void* lib = nullptr;
    Out_Module* record = nullptr;
    std::string refusal;
    LoadResult r = compose_path(path, pluginDir, pluginName)
                       ? load_module(path, WINAMP_OUT_ENTRY, &lib, &record, &refusal)
                       : LoadResult::NoLibrary;
    if (r != LoadResult::Ok) {
        _loadError(static_cast<int>(r), path, refusal);
        return 0;
    }
    Out_Module* mod = record;
    _out = new OUT_MOD_POINTER[1];
    _out[0] = mod;
    mod->hDllInstance = lib;
    g_module_notices = _notices;
    mod->hostMessageBox = host_message_box;
    if (mod->Init) mod->Init();
    mod->hMainWindow = nullptr;
    _numOut = 1;
    return 1;
}

void Winamp::FreeInputPlugin() {
    if (_in) {
        for (int i = 0; i < _numIn; ++i) {
            if (_in[i]->Quit) _in[i]->Quit();
            unload_plugin(_in[i]->hDllInstance);
        }
        delete[] _in;
    }
    _in = nullptr;
    _numIn = 0;
    _selIn = 0;
    in = nullptr;
    _ready = 0;
}

void Winamp::FreeOutputPlugin() {
    if (_out) {
        for (int i = 0; i < _numOut; ++i) {
            // An input module still writing to this output must stop first,
            // or its thread would call into an unloaded library.
            for (int j = 0; j < _numIn; ++j) {
                if (_in[j]->outMod != _out[i]) continue;
                if (_in[j]->Stop) _in[j]->Stop();
                _in[j]->outMod = nullptr;
            }
            if (_out[i]->Quit) _out[i]->Quit();
            unload_plugin(_out[i]->hDllInstance);
        }
        delete[] _out;
    }
    _out = nullptr;
    _numOut = 0;
    _selOut = 0;
    out = nullptr;
    _ready = 0;
}

bool Winamp::_checkFileAndInputs(const char* fileName) {
    if (!fileName) {
        Error("Need file name");
        return false;
    }
    if (_numIn == 0) {
        Error("Load input plugin first");
        return false;
    }
    return true;
}

// The first match in load order wins. A scan loads in name order, so the library name decides
// between two modules that list the same extension. -1 means no match.
int Winamp::_moduleFor(const char* fileName) {
    for (int i = 0; i < _numIn; ++i)
        if (_checkExtension(fileName, _in[i])) return i;
    return -1;
}

bool Winamp::_checkIndex(int pluginIndex, int count) {
    if (pluginIndex >= 0 && pluginIndex < count) return true;
    Error("pluginIndex out of bounds");
    return false;
}

// Chooses by extension alone; it neither opens the file nor starts playback. The ready flag is
// cleared first, so a failed call also ends the readiness of an earlier pair.
int Winamp::PreparePlugin(const char* fileName, void*) {
    _ready = 0;
    if (!_checkFileAndInputs(fileName)) return 0;
    if (_numOut == 0) {
        Error("Load output plugin first");
        return 0;
    }
    int i = _moduleFor(fileName);
    if (i >= 0) {
        in = _in[i];
        out = _out[0];
        in->hMainWindow = nullptr;
        out->hMainWindow = nullptr;
        // This is the link to the sound output, and FreeOutputPlugin compares the same pointer to
        // find the inputs it must stop.
        in->outMod = out;
        _selIn = i;
        _selOut = 0;
        _ready = 1;
        return 1;
    }
    Error("Can't find plugin for this file");
    return 0;
}

// Compares the text after the last dot, ignoring case, with the entries of a list separated by
// semicolons. For "a.smc" and the list "SPC;SMC" the first pass compares SPC, start moves to 4,
// and the second pass finds SMC and returns 1. Whole entries must be equal, so "a.sm" fails.
int Winamp::_checkExtension(const char* fileName, In_Module* inMod) {
    if (!fileName || !inMod || !inMod->FileExtensions) return 0;
    const char* dot = strrchr(fileName, '.');
    if (!dot) return 0;
    std::string ext = upper(dot + 1);
    std::string list = upper(inMod->FileExtensions);
    size_t start = 0;
    // The last entry has no semicolon after it, so end becomes the list size; start is then size +
    // 1 and the loop ends.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        if (list.compare(start, end - start, ext) == 0 && end - start == ext.size()) return 1;
        start = end + 1;
    }
    return 0;
}

// While _ready is set, `in` and `out` point at loaded modules, so callers can use them without a
// null test. A refusal shows a box, so polling a value before PreparePlugin shows one for each
// call.
bool Winamp::_checkReady() {
    if (_ready) return true;
    Error("Plugins not ready. Call PreparePlugins first!");
    return false;
}

int Winamp::Play(const char* fileName) {
    if (!_checkReady()) return 1;
    // Only a test that the file opens for reading: a folder, a FIFO or a
    // device does not count.
    if (!fileName || !regular_file_opens(fileName)) {
        Error("Can't open file.");
        return -1;
    }
    return in->Play ? in->Play(fileName) : -1;
}

// This and the simple controls below refuse when not ready, and quietly do nothing or return 0
// when the module leaves the entry null.
void Winamp::Stop() {
    if (_checkReady() && in->Stop) in->Stop();
}

void Winamp::Pause() {
    if (_checkReady() && in->Pause) in->Pause();
}

void Winamp::UnPause() {
    if (_checkReady() && in->UnPause) in->UnPause();
}

int Winamp::IsPaused() {
    if (!_checkReady()) return 0;
    return in->IsPaused ? in->IsPaused() : 0;
}

int Winamp::GetLength() {
    if (!_checkReady()) return 0;
    return in->GetLength ? in->GetLength() : 0;
}

int Winamp::GetPosition() {
    if (!_checkReady()) return 0;
    return in->GetOutputTime ? in->GetOutputTime() : 0;
}

void Winamp::Seek(int timeInMillisec) {
    if (_checkReady() && in->SetOutputTime) in->SetOutputTime(timeInMillisec);
}

void Winamp::SetVolume(int volume) {
    if (_checkReady() && in->SetVolume) in->SetVolume(volume);
}

void Winamp::SetPan(int pan) {
    if (_checkReady() && in->SetPan) in->SetPan(pan);
}

// Asks the output module and not the input, so samples still queued after the input has finished
// count as playing.
int Winamp::IsPlaying() {
    if (!_checkReady()) return 0;
    return in->outMod && in->outMod->IsPlaying ? in->outMod->IsPlaying() : 0;
}

int Winamp::IsOurFile(const char* fileName) {
    if (!_checkReady()) return 0;
    return in->IsOurFile ? in->IsOurFile(fileName) : 0;
}

int Winamp::IsSeekable() {
    if (!_checkReady()) return 0;
    return in->is_seekable;
}

void Winamp::InConfig(HWND hwndParent) {
    if (_checkReady() && in->Config) in->Config(hwndParent);
}

void Winamp::OutConfig(HWND hwndParent) {
    if (_checkReady() && in->outMod && in->outMod->Config) in->outMod->Config(hwndParent);
}

// Hands out the module's own pointer, not a copy, so it must not be freed here or used once the
// library is unloaded.
char* Winamp::GetInModuleDesc() {
    if (!_checkReady()) return nullptr;
    return in->description;
}

char* Winamp::GetOutModuleDesc() {
    if (!_checkReady()) return nullptr;
    return in->outMod ? in->outMod->description : nullptr;
}

// The calls with an index need a loaded module but no PreparePlugin. Indexes start at 0 in load
// order; for outputs only 0 can be valid.
void Winamp::InConfig(HWND hwndParent, int pluginIndex) {
    if (!_checkIndex(pluginIndex, _numIn)) return;
    if (_in[pluginIndex]->Config) _in[pluginIndex]->Config(hwndParent);
}

void Winamp::OutConfig(HWND hwndParent, int pluginIndex) {
    if (!_checkIndex(pluginIndex, _numOut)) return;
    if (_out[pluginIndex]->Config) _out[pluginIndex]->Config(hwndParent);
}

char* Winamp::GetInModuleDesc(int pluginIndex) {
    if (!_checkIndex(pluginIndex, _numIn)) return nullptr;
    return _in[pluginIndex]->description;
}

char* Winamp::GetOutModuleDesc(int pluginIndex) {
    if (!_checkIndex(pluginIndex, _numOut)) return nullptr;
    return _out[pluginIndex]->description;
}

// Needs neither an output module nor PreparePlugin. A matching module without an InfoBox entry
// gives 0 without an error box.
int Winamp::InfoBox(const char* fileName, HWND hwndParent) {
    if (!_checkFileAndInputs(fileName)) return 0;
    int i = _moduleFor(fileName);
    if (i >= 0) return _in[i]->InfoBox ? _in[i]->InfoBox(fileName, hwndParent) : 0;
    Error("Can't find plugin for this file.");
    return 0;
}

// A null or empty name goes to the selected module and returns 0 even when that module fills the
// results; without a ready pair they are cleared and no box appears. For a real name, 1 means that
// a module lists the extension, even if it has no GetFileInfo entry.
int Winamp::GetFileInfo(const char* fileName, char* title, int* length_in_ms) {
    if (!fileName || !*fileName) {
        if (_ready && in->GetFileInfo)
            in->GetFileInfo(fileName, title, length_in_ms);
        else
            clear_file_info(title, length_in_ms);
        return 0;
    }
    if (_numIn == 0) {
        Error("Load input plugin first");
    } else {
        int i = _moduleFor(fileName);
        if (i >= 0) {
            if (_in[i]->GetFileInfo)
                _in[i]->GetFileInfo(fileName, title, length_in_ms);
            else
                clear_file_info(title, length_in_ms);
            return 1;
        }
        Error("Can't find plugin for this file.");
    }
    // Both error cases end here, so the caller does not read a stale title or length.
    clear_file_info(title, length_in_ms);
    return 0;
}
