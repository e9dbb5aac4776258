// SPC input module: decodes SNES SPC sound files with libgme on a thread of
// its own and writes the samples to the output module the host gave it.
// Level music loops until it is stopped.
#include "music/in2.h"

#include <gme/gme.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The SPC's native rate: libgme renders it exactly (44100 Hz plays sharp).
const int RATE = 32000;
const int CHANNELS = 2;
const int CHUNK_FRAMES = 256;  // 8 ms per write
const size_t SPC_SIZE = 0x10200;  // header, RAM, DSP registers, IPL area
const size_t MAX_FILE_SIZE = 1 << 20;
const char SPC_MAGIC[] = "SNES-SPC700 Sound File Data";

// Declared early because the functions below read the host's fields in it, while its definition
// needs the addresses of those functions.
extern In_Module mod;

// ---------------------------------------------------------------------------
// Reading files

// Reads an SPC file; false (and nothing read) when it cannot be read, is cut
// short or is not an SPC file.
bool read_spc(const char* fn, std::vector<unsigned char>* data) {
    data->clear();
    if (!fn || !*fn) return false;
    // Opened without waiting and read only when it is a regular file: a FIFO
    // or a device would hold the decoder up.
    const int fd = open(fn, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return false;
    }
    FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!f) {
        if (fd >= 0) close(fd);
        return false;
    }
    std::vector<unsigned char> buf(SPC_SIZE);
    bool ok = fread(buf.data(), 1, SPC_SIZE, f) == SPC_SIZE &&
              memcmp(buf.data(), SPC_MAGIC, sizeof SPC_MAGIC - 1) == 0;
    // An extended tag may follow the fixed part.
    unsigned char more[4096];
    size_t n;
    while (ok && (n = fread(more, 1, sizeof more, f)) > 0) {
        if (buf.size() + n > MAX_FILE_SIZE) ok = false;
        else buf.insert(buf.end(), more, more + n);
    }
    fclose(f);
    if (ok) data->swap(buf);
    return ok;
}

struct SpcTag {
    std::string song, game, artist, dumper, comment;
    int length_ms = -1000;  // unknown
};

// Drops the folder and the last extension: "Music/DKC/01.SPC" becomes "01". A name that starts
// with its only dot, such as ".SPC", is kept whole.
std::string base_name(const char* fn) {
    std::string s = fn;
    size_t slash = s.rfind('/');
    if (slash != std::string::npos) s = s.substr(slash + 1);
    size_t dot = s.rfind('.');
    if (dot != std::string::npos && dot > 0) s = s.substr(0, dot);
    return s;
}

bool read_tag(const char* fn, SpcTag* tag) {
    std::vector<unsigned char> data;
    if (!read_spc(fn, &data)) return false;
    Music_Emu* emu = nullptr;
    // gme_info_only opens the data for its tag alone, without setting up sound emulation.
    if (gme_open_data(data.data(), static_cast<long>(data.size()), &emu, gme_info_only)) return false;
    gme_info_t* info = nullptr;
    bool ok = gme_track_info(emu, &info, 0) == nullptr;
    if (ok) {
        tag->song = info->song;
        tag->game = info->game;
        tag->artist = info->author;
        tag->dumper = info->dumper;
        tag->comment = info->comment;
        tag->length_ms = info->length > 0 ? info->length : -1000;
        gme_free_info(info);
    }
    gme_delete(emu);
    if (ok && tag->song.empty()) tag->song = base_name(fn);
    return ok;
}

// ---------------------------------------------------------------------------
// Playback

struct Player {
    // Stays joinable after decode has returned by itself on an error, so playing() remains true
    // until Stop joins it and frees the rest.
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<int> paused{0};
    // Target in milliseconds, -1 when no seek is pending. The host's thread sets it and the
    // decoder clears it.
    std::atomic<int> seek_to{-1};
    Music_Emu* emu = nullptr;   // the decoder thread's while it runs
    Out_Module* out = nullptr;  // the output opened for this file
    SpcTag tag;
    int volume = 255;
    int pan = 0;
    bool playing() const { return thread.joinable(); }
};

Player g_player;

void decode(Music_Emu* emu, Out_Module* out) {
    std::vector<short> buf(CHUNK_FRAMES * CHANNELS);
    const int bytes = static_cast<int>(buf.size() * sizeof(short));
    while (!g_player.stopping) {
        // A seek stays pending (and is the position) until it is done.
        int seek = g_player.seek_to;
        if (seek >= 0) {
            gme_seek(emu, seek);
            out->Flush(seek);
            // Clears the request only if it is still the one just served. If the host asks for
            // 9000 while 5000 is being sought, the exchange fails, 9000 stays and the next turn
            // serves it. Clearing comes after Flush, so GetOutputTime does not fall back to the
            // old position in between.
            g_player.seek_to.compare_exchange_strong(seek, -1);
            continue;
        }
        // A chunk is 256 * 2 samples of 2 bytes, 1024 bytes, and is written only when it fits
        // whole. This is also how a pause reaches the decoder: a paused output stops draining, its
        // room runs out and the loop waits here, still able to see a stop or a seek.
        if (out->CanWrite() < bytes) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (gme_play(emu, static_cast<int>(buf.size()), buf.data())) break;
        out->Write(reinterpret_cast<char*>(buf.data()), bytes);
    }
}

void Stop() {
    if (!g_player.playing()) return;
    g_player.stopping = true;
    // The decoder uses both the emulator and the output, so it must have ended before either is
    // closed or deleted.
    g_player.thread.join();
    g_player.out->Close();
    gme_delete(g_player.emu);
    g_player.emu = nullptr;
    g_player.out = nullptr;
    g_player.paused = 0;
}

// Returns 0 when playing, -1 when the file cannot be read or opened as an SPC, and 1 when the
// track or the output fails to start. Stopping first means that g_player is filled in below while
// no decoder runs.
int Play(const char* fn) {
    Stop();
    std::vector<unsigned char> data;
    if (!read_spc(fn, &data)) return -1;
    Music_Emu* emu = nullptr;
    if (gme_open_data(data.data(), static_cast<long>(data.size()), &emu, RATE)) return -1;
    // Loop forever: no end at the tag's length, and no end on a quiet passage.
    gme_set_autoload_playback_limit(emu, 0);
    gme_ignore_silence(emu, 1);
    Out_Module* out = mod.outMod;
    // The output is opened last, so on each failure here only the emulator has to be released.
    if (gme_start_track(emu, 0) || !out || out->Open(RATE, CHANNELS, 16, -1, -1) < 0) {
        gme_delete(emu);
        return 1;
    }
    SpcTag tag;
    // Reads the file a second time for its tag. A failure is ignored: the song plays with empty
    // texts and an unknown length.
    read_tag(fn, &tag);
    g_player.tag = tag;
    g_player.emu = emu;
    g_player.out = out;
    // Stop leaves this flag true; unless it is reset before the thread starts, decode would return
    // at once.
    g_player.stopping = false;
    g_player.paused = 0;
    g_player.seek_to = -1;
    // The host may have set volume and pan while nothing played, so the remembered values go to
    // the newly opened output.
    out->SetVolume(g_player.volume);
    out->SetPan(g_player.pan);
    // The first value is the bit rate in kbit/s: 32000 * 2 * 16 / 1000 = 1024.
    if (mod.SetInfo) mod.SetInfo(RATE * CHANNELS * 16 / 1000, RATE / 1000, CHANNELS, 1);
    g_player.thread = std::thread(decode, emu, out);
    return 0;
}

void Pause() {
    g_player.paused = 1;
    if (g_player.playing()) g_player.out->Pause(1);
}

void UnPause() {
    g_player.paused = 0;
    if (g_player.playing()) g_player.out->Pause(0);
}

int IsPaused() { return g_player.paused; }

int GetLength() { return g_player.playing() ? g_player.tag.length_ms : -1000; }

int GetOutputTime() {
    if (!g_player.playing()) return 0;
    int seek = g_player.seek_to;
    // While a seek waits, its target is reported, so a host that asks right after SetOutputTime
    // does not see the old position.
    return seek >= 0 ? seek : g_player.out->GetOutputTime();
}

void SetOutputTime(int time_in_ms) {
    // Only leaves a request: the emulator belongs to the decoder thread, which does the seeking.
    // Negative times, and calls while nothing plays, are ignored.
    if (g_player.playing() && time_in_ms >= 0) g_player.seek_to = time_in_ms;
}

void SetVolume(int volume) {
    // -666 is not a volume and must not replace the remembered one; other values are limited to
    // 0..255 before they are kept. The output gets the value as it came.
    if (volume != -666) g_player.volume = volume < 0 ? 0 : volume > 255 ? 255 : volume;
    if (g_player.playing()) g_player.out->SetVolume(volume);
}

void SetPan(int pan) {
    g_player.pan = pan < -128 ? -128 : pan > 128 ? 128 : pan;
    if (g_player.playing()) g_player.out->SetPan(g_player.pan);
}

// ---------------------------------------------------------------------------
// Information

int box(HWND parent, const std::string& text, const char* caption, unsigned icon) {
    return mod.hostMessageBox ? mod.hostMessageBox(parent, text.c_str(), caption, MB_OK | icon) : 0;
}

std::string length_text(int ms) {
    if (ms <= 0) return "unknown";
    char buf[32];
    // Minutes are not wrapped into hours: 65000 ms gives "1:05", 3600000 ms gives "60:00".
    snprintf(buf, sizeof buf, "%d:%02d", ms / 60000, ms / 1000 % 60);
    return buf;
}

// The tag's song title (the file's name when the tag has none) and length;
// a file that cannot be read is shown by its name with an unknown length.
void GetFileInfo(const char* file, char* title, int* length_in_ms) {
    SpcTag tag;
    // No file name means the song being played; when nothing plays, the title is empty and the
    // length -1000.
    if (!file || !*file) {
        if (g_player.playing()) tag = g_player.tag;
    } else if (!read_tag(file, &tag)) {
        tag.song = base_name(file);
    }
    if (title) snprintf(title, GETFILEINFO_TITLE_LENGTH, "%s", tag.song.c_str());
    if (length_in_ms) *length_in_ms = tag.length_ms;
}

int InfoBox(const char* file, HWND parent) {
    SpcTag tag;
    if (!read_tag(file, &tag)) {
        // file may be null here, and a std::string must not be built from a null pointer.
        box(parent, std::string("This is not a readable SPC file:\n") + (file ? file : ""),
            "SPC File Information", MB_ICONWARNING);
        return 1;
    }
    box(parent,
        "Song: " + tag.song + "\nGame: " + tag.game + "\nArtist: " + tag.artist +
            "\nDumped by: " + tag.dumper + "\nComment: " + tag.comment +
            "\nLength: " + length_text(tag.length_ms),
        "SPC File Information", MB_ICONINFORMATION);
    return 1;  // nothing was changed
}

int IsOurFile(const char* fn) {
    std::vector<unsigned char> data;
    // Decides by size and magic, not by the extension.
    return read_spc(fn, &data) ? 1 : 0;
}

void Config(HWND parent) {
    box(parent,
        "The SPC input module has nothing to set up.\n"
        "Music is decoded at 32000 Hz in stereo and loops until it is stopped.",
        "SPC Input Settings", MB_ICONINFORMATION);
}

void About(HWND parent) {
    box(parent, "SPC input module: SNES sound files decoded with libgme.", "About SPC Input",
        MB_ICONINFORMATION);
}

void Init() {}
// A std::thread that is still joinable when destroyed ends the process, so playback has to be
// stopped before g_player goes away.
void Quit() { Stop(); }
void EQSet(int, char[10], int) {}

char description[] = "VANTOR SPC input (libgme)";
// Nulls separate the extension from its description; the written one at the end and the literal's
// own form the double null that closes the list.
char extensions[] = "SPC\0SNES SPC sound file (*.SPC)\0";

In_Module make_module() {
    // Zeroed first, so callbacks the host has not supplied are null, which box and Play test for.
    In_Module m{};
    m.version = 0x100;
    m.description = description;
    m.FileExtensions = extensions;
    m.is_seekable = 1;
    m.UsesOutputPlug = 1;
    m.Config = Config;
    m.About = About;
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
    m.EQSet = EQSet;
    return m;
}

In_Module mod = make_module();

}  // namespace

WINAMP_EXPORT In_Module* winampGetInModule2() { return &mod; }
