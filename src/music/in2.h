// The input module record: what an input plug-in library hands the host
// through its entry point "winampGetInModule2". Our own definition; only the
// entries the host reads and writes and the ones our modules need.
#pragma once

#include "music/out.h"

// A title handed to GetFileInfo holds at least this many characters,
// terminator included.
enum { GETFILEINFO_TITLE_LENGTH = 2048 };

struct In_Module {
    int version;
    char* description;
    HWND hMainWindow;          // set by the host (null)
    void* hDllInstance;        // set by the host: the library handle
    HostMessageBoxFunc hostMessageBox;  // set by the host before Init
    // Zero-terminated texts: the extension list ("SPC;SP7"), then pairs of
    // description and list, ended by an empty text. The host reads the first.
    char* FileExtensions;
    int is_seekable;
    int UsesOutputPlug;

    void (*Config)(HWND hwndParent);
    void (*About)(HWND hwndParent);
    void (*Init)();
    void (*Quit)();
    // `file` null or empty: the file being played. `title` holds at least
    // GETFILEINFO_TITLE_LENGTH characters; the length is in milliseconds.
    void (*GetFileInfo)(const char* file, char* title, int* length_in_ms);
    int (*InfoBox)(const char* file, HWND hwndParent);
    int (*IsOurFile)(const char* fn);
    // 0 on success, -1 when the file cannot be read, other values on other
    // failures. Playing a file replaces the one playing.
    int (*Play)(const char* fn);
    void (*Pause)();
    void (*UnPause)();
    int (*IsPaused)();
    void (*Stop)();
    int (*GetLength)();       // milliseconds, -1000 when unknown
    int (*GetOutputTime)();   // milliseconds
    void (*SetOutputTime)(int time_in_ms);
    void (*SetVolume)(int volume);  // 0..255
    void (*SetPan)(int pan);        // -128..128

    // Visualisation and effect hooks, set by the host.
    void (*SAVSAInit)(int maxlatency_in_ms, int srate);
    void (*SAVSADeInit)();
    void (*SAAddPCMData)(void* PCMData, int nch, int bps, int timestamp);
    int (*SAGetMode)();
    void (*SAAdd)(void* data, int timestamp, int csa);
    void (*VSAAddPCMData)(void* PCMData, int nch, int bps, int timestamp);
    int (*VSAGetMode)(int* specNch, int* waveNch);
    void (*VSAAdd)(void* data, int timestamp);
    void (*VSASetInfo)(int nch, int srate);
    int (*dsp_isactive)();
    int (*dsp_dosamples)(short* samples, int numsamples, int bps, int nch, int srate);

    void (*EQSet)(int on, char data[10], int preamp);
    // Stream properties: bitrate in kbit/s, sample rate in kHz, number of
    // channels, 1 when synchronised; -1 leaves a value unchanged.
    void (*SetInfo)(int bitrate, int srate, int stereo, int synched);

    Out_Module* outMod;  // set by the host
};

// Entry point of an input plug-in library.
typedef In_Module* (*winampGetInModule2Func)();
#define WINAMP_IN_ENTRY "winampGetInModule2"
