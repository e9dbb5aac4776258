// Test plug-ins: one source built into several libraries. Every call is
// reported to the test program through `music_test_event`, which the test
// executable exports; the log therefore outlives the library.
#include "music/in2.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

#ifndef PLUGIN_NAME
#error PLUGIN_NAME must be defined
#endif
// A record of another version, or one with a function left unset.
#ifndef PLUGIN_VERSION
#ifdef PLUGIN_INPUT
#define PLUGIN_VERSION 0x100
#else
#define PLUGIN_VERSION 0x10
#endif
#endif

namespace {

// Stands in for a real plug-in: each build supplies either an input or an output module whose
// functions mostly report their call and return a fixed value. The macros choose the name, version
// and extensions, a function to leave null, or a library without an entry point. The record is
// filled while the library loads, the exported function hands out its address, and from then on
// the host calls through its pointers. PLUGIN_INPUT and PLUGIN_OUTPUT exclude each other, since
// both parts define mod and functions such as Config.
typedef void (*EventFunc)(const char* who, const char* what, const char* arg, long value);

// The test program's logger is looked up once per library, on the first event. Without that symbol
// events are dropped, and a null argument is logged as "(null)" so that the logger gets a string.
[[maybe_unused]] void event(const char* what, const char* arg = "", long value = 0) {
    static EventFunc fn = reinterpret_cast<EventFunc>(dlsym(RTLD_DEFAULT, "music_test_event"));
    if (fn) fn(PLUGIN_NAME, what, arg ? arg : "(null)", value);
}

#ifdef PLUGIN_INPUT
std::atomic<int> paused{0};

void Config(HWND) { event("Config"); }
void Init() { event("Init"); }
void Quit() { event("Quit"); }
void GetFileInfo(const char* file, char* title, int* length) {
    event("GetFileInfo", file);
    snprintf(title, GETFILEINFO_TITLE_LENGTH, "title of %s", file && *file ? file : "current");
    *length = 1234;
}
int InfoBox(const char* file, HWND) {
    event("InfoBox", file);
    return 7;
}
int IsOurFile(const char* fn) {
    event("IsOurFile", fn);
    return 1;
}
// A file that starts with "refuse" makes Play report an unreadable file.
int Play(const char* fn);
void Pause() {
    paused = 1;
    event("Pause");
}
void UnPause() {
    paused = 0;
    event("UnPause");
}
int IsPaused() { return paused; }
void Stop() { event("Stop"); }
int GetLength() { return 4321; }
int GetOutputTime() { return 99; }
void SetOutputTime(int t) { event("SetOutputTime", "", t); }
void SetVolume(int v) { event("SetVolume", "", v); }
void SetPan(int p) { event("SetPan", "", p); }

char description[] = PLUGIN_NAME " test input";
#if PLUGIN_EXT == 1
// Pairs of extension list and description, each ended by a NUL. The literal's own terminator after
// the last \0 forms the empty string that ends the list.
char extensions[] = "SPC;SP7\0Test files\0";
#else
char extensions[] = "XYZ;AB\0Other test files\0";
#endif

// Built during static initialisation, so it is complete before dlopen returns. Members not set
// here, such as SetInfo, start as null.
In_Module mod = [] {
    In_Module m{};
    m.version = PLUGIN_VERSION;
    m.description = description;
    m.FileExtensions = extensions;
    m.is_seekable = 1;
    m.UsesOutputPlug = 1;
    m.Config = Config;
    m.Init = Init;
    m.Quit = Quit;
    m.GetFileInfo = GetFileInfo;
    m.InfoBox = InfoBox;
    m.IsOurFile = IsOurFile;
    m.Play = Play;
    m.Pause = Pause;
    m.UnPause = UnPause;
    m.IsPaused = IsPaused;
    m.Stop = Stop;
    m.GetLength = GetLength;
    m.GetOutputTime = GetOutputTime;
    m.SetOutputTime = SetOutputTime;
    m.SetVolume = SetVolume;
    m.SetPan = SetPan;
#ifdef PLUGIN_DROP
    // PLUGIN_DROP is the name of a member. It is cleared last, so it undoes the assignment above.
    m.PLUGIN_DROP = nullptr;
#endif
    return m;
}();

// Defined after mod because it uses mod.SetInfo, which may still be null.
int Play(const char* fn) {
    event("Play", fn);
    if (mod.SetInfo) mod.SetInfo(1024, 32, 2, 1);
    char head[7] = {};
    if (FILE* f = fopen(fn, "rb")) {
        // Six characters and the terminator fit in head. A shorter file clears it and so counts as
        // playable, as does a file that cannot be opened.
        if (fread(head, 1, 6, f) != 6) head[0] = '\0';
        fclose(f);
    }
    return strcmp(head, "refuse") == 0 ? -1 : 0;
}
#endif

#ifdef PLUGIN_OUTPUT
void Config(HWND) { event("Config"); }
void Init() { event("Init"); }
void Quit() { event("Quit"); }
int Open(int rate, int channels, int bits, int, int) {
    char arg[64];
    snprintf(arg, sizeof arg, "%d %d %d", rate, channels, bits);
    event("Open", arg);
    return 20;
}
void Close() { event("Close"); }
int Write(char*, int len) {
    event("Write", "", len);
    return 0;
}
// Reports room for 65536 bytes every time, so a writer is not held back.
int CanWrite() { return 1 << 16; }
int IsPlaying() { return 1; }
int Pause(int p) {
    event("Pause", "", p);
    return 0;
}
void SetVolume(int v) { event("SetVolume", "", v); }
void SetPan(int p) { event("SetPan", "", p); }
void Flush(int t) { event("Flush", "", t); }
int GetOutputTime() { return 0; }
int GetWrittenTime() { return 0; }

char description[] = PLUGIN_NAME " test output";

Out_Module mod = [] {
    Out_Module m{};
    m.version = PLUGIN_VERSION;
    m.description = description;
    m.Config = Config;
    m.Init = Init;
    m.Quit = Quit;
    m.Open = Open;
    m.Close = Close;
    m.Write = Write;
    m.CanWrite = CanWrite;
    m.IsPlaying = IsPlaying;
    m.Pause = Pause;
    m.SetVolume = SetVolume;
    m.SetPan = SetPan;
    m.Flush = Flush;
    m.GetOutputTime = GetOutputTime;
    m.GetWrittenTime = GetWrittenTime;
#ifdef PLUGIN_DROP
    m.PLUGIN_DROP = nullptr;
#endif
    return m;
}();
#endif

}  // namespace

#if defined(PLUGIN_INPUT) && !defined(PLUGIN_NO_ENTRY)
WINAMP_EXPORT In_Module* winampGetInModule2() { return &mod; }
#endif
#if defined(PLUGIN_OUTPUT) && !defined(PLUGIN_NO_ENTRY)
WINAMP_EXPORT Out_Module* winampGetOutModule() { return &mod; }
#endif
#ifdef PLUGIN_NO_ENTRY
// The library loads, but a search for either entry point finds nothing.
WINAMP_EXPORT int not_a_plugin() { return 0; }
#endif
