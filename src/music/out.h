// The output module record: what an output plug-in library hands the host
// through its entry point "winampGetOutModule", and what an input module uses
// to send its samples to the sound device. Our own definition; only the
// entries the host and our input modules use.
#pragma once

#include "platform/window.h"

// Message-box function the host hands its modules so that their own boxes
// (settings, information) look like the host's.
typedef int (*HostMessageBoxFunc)(HWND owner, const char* text, const char* caption,
                                  unsigned style);

struct Out_Module {
    int version;
    char* description;
    intptr_t id;
    HWND hMainWindow;          // set by the host (null)
    void* hDllInstance;        // set by the host: the library handle
    HostMessageBoxFunc hostMessageBox;  // set by the host before Init

    void (*Config)(HWND hwndParent);
    void (*About)(HWND hwndParent);
    void (*Init)();
    void (*Quit)();

    // Opens the device for 16-bit PCM; returns the maximum latency in
    // milliseconds, or a negative value on failure.
    int (*Open)(int samplerate, int numchannels, int bitspersamp, int bufferlenms,
                int prebufferms);
    void (*Close)();
    // Queues `len` bytes; returns 0 when taken, 1 when there was no room.
    int (*Write)(char* buf, int len);
    // Bytes that Write would take now.
    int (*CanWrite)();
    // Non-zero while queued samples remain to be played.
    int (*IsPlaying)();
    // 1 pauses, 0 resumes; returns the previous state.
    int (*Pause)(int pause);
    void (*SetVolume)(int volume);  // 0..255; -666 keeps the volume
    void (*SetPan)(int pan);        // -128 (left) .. 128 (right)
    // Drops what is queued; the output time becomes `t` milliseconds.
    void (*Flush)(int t);
    int (*GetOutputTime)();   // milliseconds played
    int (*GetWrittenTime)();  // milliseconds written
};

// How plug-in libraries mark their entry point.
#define WINAMP_EXPORT extern "C" __attribute__((visibility("default")))

// Entry point of an output plug-in library.
typedef Out_Module* (*winampGetOutModuleFunc)();
#define WINAMP_OUT_ENTRY "winampGetOutModule"
