// Sound output module: plays 8- or 16-bit PCM through SDL 2 audio (the audio
// subsystem only) on the default device, or on SDL's silent device when none
// opens. Samples wait in a short queue (about 30 ms) in front of the device's
// own buffer, so what is written is heard within 60 ms.
//
// Threads: the input module's decoder writes, the host's thread opens,
// closes, pauses and asks for the time, and SDL's audio thread takes the
// samples. The queue and the counters are guarded by one mutex; SDL is only
// called without holding it, since SDL holds its device lock around our
// callback.
//
// The device stays open from one track to the next: closing it joins SDL's
// audio thread, which costs a level change about 40 ms. Close pauses it and
// drops what is queued; it is closed for good only by Quit (before the
// library is unloaded) or when a track needs another format.
#include "music/out.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

const int QUEUE_MS = 30;
const int DEVICE_FRAMES = 512;

struct Queue {
    std::mutex mu;
    std::vector<uint8_t> data;
    size_t head = 0;  // read position
    size_t fill = 0;  // bytes waiting
    int64_t consumed = 0;  // bytes handed to the device since Open or Flush
    int64_t written = 0;   // bytes taken by Write since Open or Flush
    int base_ms = 0;       // output time at the last Open or Flush
    int bytes_per_sec = 0;
    int bits = 16;
    int channels = 2;
    int volume = 255;
    int pan = 0;
};

Queue g_queue;
std::atomic<SDL_AudioDeviceID> g_device{0};
// The format `g_device` was opened with.
int g_device_rate = 0, g_device_channels = 0, g_device_bits = 0;
std::atomic<int> g_paused{0};
bool g_sdl_started = false;
bool g_silent_device = false;

extern Out_Module mod;

// Scales 16-bit samples by the volume and, per side, by the pan.
void apply_volume(int16_t* s, size_t count, int channels, int volume, int pan) {
    if (volume >= 255 && pan == 0) return;
    int left = volume * (pan > 0 ? 128 - pan : 128) / 128;
    int right = volume * (pan < 0 ? 128 + pan : 128) / 128;
    for (size_t i = 0; i < count; ++i) {
        int gain = channels == 2 ? (i % 2 == 0 ? left : right) : volume;
        s[i] = static_cast<int16_t>(s[i] * gain / 255);
    }
}

void SDLCALL feed(void*, Uint8* stream, int len) {
    std::lock_guard<std::mutex> lock(g_queue.mu);
    size_t want = static_cast<size_t>(len);
    size_t n = std::min(want, g_queue.fill);
    n -= n % static_cast<size_t>(g_queue.channels * g_queue.bits / 8);
    size_t first = std::min(n, g_queue.data.size() - g_queue.head);
    memcpy(stream, g_queue.data.data() + g_queue.head, first);
    memcpy(stream + first, g_queue.data.data(), n - first);
    g_queue.head = (g_queue.head + n) % g_queue.data.size();
    g_queue.fill -= n;
    g_queue.consumed += static_cast<int64_t>(n);
    if (g_queue.bits == 16)
        apply_volume(reinterpret_cast<int16_t*>(stream), n / 2, g_queue.channels, g_queue.volume, g_queue.pan);
    memset(stream + n, g_queue.bits == 8 ? 0x80 : 0, want - n);
}

int ms_of(int64_t bytes) {
    return g_queue.bytes_per_sec > 0 ? static_cast<int>(bytes * 1000 / g_queue.bytes_per_sec) : 0;
}

bool start_sdl(const char* driver) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (driver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    g_sdl_started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return g_sdl_started;
}

void stop_sdl() {
    if (g_sdl_started) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_sdl_started = false;
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
}

SDL_AudioDeviceID open_device(const SDL_AudioSpec& want) {
    SDL_AudioSpec have;
    SDL_AudioDeviceID id = 0;
    if (g_sdl_started || start_sdl(g_silent_device ? "dummy" : nullptr))
        id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id != 0 || g_silent_device) return id;
    // No usable sound system or device: play on SDL's silent device so that
    // everything else keeps working, and say so once.
    std::fprintf(stderr, "vantor: no sound device could be opened (%s), so the music is muted.\n", SDL_GetError());
    stop_sdl();
    g_silent_device = true;
    if (!start_sdl("dummy")) return 0;
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

void message(HWND parent, const char* text, const char* caption) {
    if (mod.hostMessageBox) mod.hostMessageBox(parent, text, caption, MB_OK | MB_ICONINFORMATION);
}

void Config(HWND parent) {
    message(parent,
            "Sound goes to the system's default output device.\n"
            "There is nothing to set up here.",
            "Sound Output Settings");
}

void About(HWND parent) { message(parent, "Sound output over SDL 2 audio.", "About Sound Output"); }

void Init() {}

void clear_queue() {
    std::lock_guard<std::mutex> lock(g_queue.mu);
    g_queue.head = g_queue.fill = 0;
    g_queue.consumed = g_queue.written = 0;
}

// Closes the device itself.
void close_device() {
    SDL_AudioDeviceID id = g_device.exchange(0);
    if (id) SDL_CloseAudioDevice(id);
    g_device_rate = g_device_channels = g_device_bits = 0;
    clear_queue();
}

void Close() {
    // Paused, the device no longer calls `feed` once this returns; it plays
    // silence until the next Open.
    if (SDL_AudioDeviceID id = g_device) SDL_PauseAudioDevice(id, 1);
    g_paused = 0;
    clear_queue();
}

void Quit() {
    close_device();
    stop_sdl();
    g_silent_device = false;
    // The library may be unloaded next: when nothing else in the process
    // uses SDL, let it release everything it keeps (hints among them).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

int Open(int samplerate, int numchannels, int bitspersamp, int, int) {
    Close();
    if (samplerate <= 0 || samplerate > 192000 || numchannels < 1 || numchannels > 2 ||
        (bitspersamp != 8 && bitspersamp != 16))
        return -1;
    const bool same_format =
        samplerate == g_device_rate && numchannels == g_device_channels && bitspersamp == g_device_bits;
    if (!same_format) close_device();
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = samplerate;
    want.format = bitspersamp == 8 ? AUDIO_U8 : AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(numchannels);
    want.samples = DEVICE_FRAMES;
    want.callback = feed;
    {
        std::lock_guard<std::mutex> lock(g_queue.mu);
        int frame = numchannels * bitspersamp / 8;
        g_queue.bits = bitspersamp;
        g_queue.channels = numchannels;
        g_queue.bytes_per_sec = samplerate * frame;
        g_queue.data.assign(static_cast<size_t>(samplerate * QUEUE_MS / 1000 * frame), 0);
        g_queue.head = g_queue.fill = 0;
        g_queue.consumed = g_queue.written = 0;
        g_queue.base_ms = 0;
    }
    SDL_AudioDeviceID id = g_device;
    if (!id) {
        id = open_device(want);
        if (!id) return -1;
        g_device = id;
        g_device_rate = samplerate;
        g_device_channels = numchannels;
        g_device_bits = bitspersamp;
    }
    g_paused = 0;
    SDL_PauseAudioDevice(id, 0);
    return QUEUE_MS + DEVICE_FRAMES * 1000 / samplerate + 1;
}

int Write(char* buf, int len) {
    if (len < 0) return 1;
    std::lock_guard<std::mutex> lock(g_queue.mu);
    size_t n = static_cast<size_t>(len);
    if (g_queue.data.empty() || n > g_queue.data.size() - g_queue.fill) return 1;
    size_t tail = (g_queue.head + g_queue.fill) % g_queue.data.size();
    size_t first = std::min(n, g_queue.data.size() - tail);
    memcpy(g_queue.data.data() + tail, buf, first);
    memcpy(g_queue.data.data(), buf + first, n - first);
    g_queue.fill += n;
    g_queue.written += static_cast<int64_t>(n);
    return 0;
}

int CanWrite() {
    std::lock_guard<std::mutex> lock(g_queue.mu);
    return static_cast<int>(g_queue.data.size() - g_queue.fill);
}

int IsPlaying() {
    std::lock_guard<std::mutex> lock(g_queue.mu);
    return g_queue.fill > 0 ? 1 : 0;
}

int Pause(int pause) {
    int previous = g_paused.exchange(pause ? 1 : 0);
    if (SDL_AudioDeviceID id = g_device) SDL_PauseAudioDevice(id, pause ? 1 : 0);
    return previous;
}

void SetVolume(int volume) {
    if (volume == -666) return;
    std::lock_guard<std::mutex> lock(g_queue.mu);
    g_queue.volume = std::clamp(volume, 0, 255);
}

void SetPan(int pan) {
    std::lock_guard<std::mutex> lock(g_queue.mu);
    g_queue.pan = std::clamp(pan, -128, 128);
}

void Flush(int t) {
    std::lock_guard<std::mutex> lock(g_queue.mu);
    g_queue.head = g_queue.fill = 0;
    g_queue.consumed = g_queue.written = 0;
    g_queue.base_ms = t;
}

int GetOutputTime() {
    std::lock_guard<std::mutex> lock(g_queue.mu);
    return g_queue.base_ms + ms_of(g_queue.consumed);
}

int GetWrittenTime() {
    std::lock_guard<std::mutex> lock(g_queue.mu);
    return g_queue.base_ms + ms_of(g_queue.written);
}

char description[] = "VANTOR sound output (SDL 2 audio)";

Out_Module mod = {
    0x10, description, 65536, nullptr, nullptr, nullptr,
    Config, About, Init, Quit, Open, Close, Write, CanWrite, IsPlaying, Pause,
    SetVolume, SetPan, Flush, GetOutputTime, GetWrittenTime,
};

}  // namespace

WINAMP_EXPORT Out_Module* winampGetOutModule() { return &mod; }
