// The plug-in host: loads input and output plug-in libraries, gives their
// modules the host functions they expect, selects the input module for a kind
// of file and forwards playback requests to the selected modules. Errors are
// kept in the error text and told to the host's notice sink as a warning
// without owner; the modules' own boxes go to that sink too.
#pragma once

#include "base/notice.h"
#include "music/in2.h"

#include <string>

typedef In_Module* IN_MOD_POINTER;
typedef Out_Module* OUT_MOD_POINTER;

class Winamp {
public:
    In_Module* in;
    Out_Module* out;

    // `notices`: where the host's errors and the modules' boxes go; none
    // keeps only the error text.
    explicit Winamp(NoticeSink* notices = nullptr);
    ~Winamp();
    Winamp(const Winamp&) = delete;
    Winamp& operator=(const Winamp&) = delete;

    // Loading and selection. A null `pluginDir` means the working directory
    // for a named library, the running program's folder for a scan.
    int LoadInputPlugin(const char* pluginName, const char* pluginDir);
    int LoadOutputPlugin(const char* pluginName, const char* pluginDir);
    void FreeInputPlugin();
    void FreeOutputPlugin();
    int PreparePlugin(const char* fileName, void* hMainWindow);

    // The selected modules; each needs a successful PreparePlugin.
    int Play(const char* fileName);
    void Stop();
    void Pause();
    void UnPause();
    int IsPaused();
    int GetLength();
    int GetPosition();
    void Seek(int timeInMillisec);
    void SetVolume(int volume);
    void SetPan(int pan);
    int IsPlaying();
    int IsOurFile(const char* fileName);
    int IsSeekable();
    void InConfig(HWND hwndParent);
    void OutConfig(HWND hwndParent);
    char* GetInModuleDesc();
    char* GetOutModuleDesc();

    // The loaded modules by index.
    void InConfig(HWND hwndParent, int pluginIndex);
    void OutConfig(HWND hwndParent, int pluginIndex);
    char* GetInModuleDesc(int pluginIndex);
    char* GetOutModuleDesc(int pluginIndex);

    // The first loaded input module that lists the file's extension.
    int InfoBox(const char* fileName, HWND hwndParent);
    int GetFileInfo(const char* fileName, char* title, int* length_in_ms);

    void Error(const char* str);
    char* GetErrorStr() { return _errorMessage; }

    static void SetInfo(int bitrate, int srate, int stereo, int synched);
    static int GetBitrate() { return _bitrate; }
    static int GetRate() { return _rate; }
    static int GetStereo() { return _stereo; }
    static int GetSynched() { return _synched; }

    // Read-only views for callers that list the modules.
    int NumInputModules() const { return _numIn; }
    int NumOutputModules() const { return _numOut; }
    int IsReady() const { return _ready; }
    // True when the last library that failed to load was refused because
    // others could have changed it (its box then said so).
    bool LoadWasRefused() const { return _refused; }

    int _checkExtension(const char* fileName, In_Module* inMod);

private:
    IN_MOD_POINTER* _in;
    int _numIn;
    int _selIn;
    OUT_MOD_POINTER* _out;
    int _numOut;
    int _selOut;
    int _ready;
    bool _refused = false;
    char _errorMessage[1024];
    NoticeSink* _notices;

    static int _bitrate;
    static int _rate;
    static int _stereo;
    static int _synched;

    bool _checkReady();
    bool _checkFileAndInputs(const char* fileName);
    bool _checkIndex(int pluginIndex, int count);
    int _moduleFor(const char* fileName);
    void _setupInModule(In_Module* mod, void* lib);
    void _loadError(int result, const char* shownName, const std::string& refusal);
};
