// The SPC input module on any file: its checks and tag reader, then a play
// of a few thousand frames into an output module that takes everything at
// once, a seek, a few thousand frames more and a stop. The module's source
// is built into this program, so its code is fuzzed with coverage.
//
// Input: the SPC file.
#include "fuzz_support.h"

#include "music/in2.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

WINAMP_EXPORT In_Module* winampGetInModule2();

namespace {

constexpr int FRAME_BYTES = 4;  // 16-bit stereo
std::atomic<long> written{0};

int out_open(int, int, int, int, int) { return 0; }
void out_close() {}
int out_write(char*, int len) {
    written += len;
    return 0;
}
int out_can_write() { return 1 << 20; }
int out_is_playing() { return 0; }
int out_pause(int) { return 0; }
void out_volume(int) {}
void out_pan(int) {}
void out_flush(int) {}
int out_time() { return int(written / FRAME_BYTES / 32); }
int quiet_box(HWND, const char*, const char*, unsigned) { return IDOK; }

Out_Module out_module() {
    Out_Module o{};
    o.Open = out_open;
    o.Close = out_close;
    o.Write = out_write;
    o.CanWrite = out_can_write;
    o.IsPlaying = out_is_playing;
    o.Pause = out_pause;
    o.SetVolume = out_volume;
    o.SetPan = out_pan;
    o.Flush = out_flush;
    o.GetOutputTime = out_time;
    o.GetWrittenTime = out_time;
    return o;
}

Out_Module out = out_module();

// Waits until `frames` more frames were written; a module that stops writing
// is left after two seconds (its thread must still stop when asked).
void wait_frames(long frames) {
    const long until = written + frames * FRAME_BYTES;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (written < until && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    In_Module* in = winampGetInModule2();
    static bool initialised = false;
    if (!initialised) {
        initialised = true;
        in->outMod = &out;
        in->hostMessageBox = quiet_box;
        in->Init();
    }
    fuzz_write_file("music.spc", data, size);
    char title[GETFILEINFO_TITLE_LENGTH];
    int length = 0;
    in->IsOurFile("music.spc");
    in->GetFileInfo("music.spc", title, &length);
    in->InfoBox("music.spc", nullptr);
    if (in->Play("music.spc") == 0) {
        wait_frames(2048);
        in->GetFileInfo(nullptr, title, &length);
        in->SetOutputTime(size > 0 ? data[size - 1] * 1000 : 0);
        wait_frames(2048);
        in->Pause();
        in->UnPause();
        in->Stop();
    }
    return 0;
}
