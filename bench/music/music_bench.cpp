// Music benchmarks.
//  BM_DecodeSpc: decoding one second of an SPC the way the input module does
//    (libgme at 32000 Hz, stereo); the counter "cpu_share" is the decoding
//    time divided by the playing time (goal: under 0.02 of one core).
//  BM_MemcpySecond: copying the same bytes, a baseline for this machine.
//  BM_PlayToFirstSamples: from play_music to the first samples the sound
//    device takes, through the real plug-ins and SDL's disk driver (goal:
//    under 100 ms).
#include "music/music.h"
#include "music/winamp.h"
#include "platform/window_headless.h"
#include "spc_fixture.h"

#include <benchmark/benchmark.h>
#include <gme/gme.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const int RATE = 32000;
// Counts single 16-bit values, left and right together, which is the unit gme_play takes: 32000 *
// 2 = 64000 shorts, or 128000 bytes, per second of stereo.
const int SAMPLES_PER_SECOND = RATE * 2;

void BM_DecodeSpc(benchmark::State& state) {
    ToneSpc spc;
    spc.voices = static_cast<int>(state.range(0));
    std::vector<unsigned char> data = make_tone_spc(spc);
    Music_Emu* emu = nullptr;
    // libgme returns an error string on failure and null on success, so a non-null result means
    // there is no emulator to play or delete.
    if (gme_open_data(data.data(), static_cast<long>(data.size()), &emu, RATE)) {
        state.SkipWithError("gme_open_data failed");
        return;
    }
    // With the playback limit off and silence ignored, the track cannot end during a long run.
    // After an end, gme_play would only fill the buffer with zeros and the measured time would be
    // too low.
    gme_set_autoload_playback_limit(emu, 0);
    gme_ignore_silence(emu, 1);
    gme_start_track(emu, 0);
    std::vector<short> buf(SAMPLES_PER_SECOND);
    double seconds = 0;
    // The track is not restarted between passes, so each pass decodes the next second of music.
    // Ten passes taking 0.1 s in total give a cpu_share of 0.01.
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        gme_play(emu, SAMPLES_PER_SECOND, buf.data());
        benchmark::DoNotOptimize(buf.data());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    gme_delete(emu);
    // Seconds of decoding per second of music.
    state.counters["cpu_share"] = seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DecodeSpc)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_MemcpySecond(benchmark::State& state) {
    std::vector<short> a(SAMPLES_PER_SECOND, 1), b(SAMPLES_PER_SECOND);
    for (auto _ : state) {
        memcpy(b.data(), a.data(), a.size() * sizeof(short));
        benchmark::DoNotOptimize(b.data());
        // Makes the compiler treat memory as read and written here, so it cannot drop the repeated
        // copy.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpySecond)->Unit(benchmark::kMicrosecond);

void BM_PlayToFirstSamples(benchmark::State& state) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array; `dir`
    // then points into it.
    char dir_template[] = "/tmp/vantor-music-bench-XXXXXX";
    char* dir = mkdtemp(dir_template);
    char old_cwd[4096];
    // The old folder is stored before the change because the relative paths below need the new one
    // and the cleanup has to return.
    if (!dir || !getcwd(old_cwd, sizeof old_cwd) || chdir(dir) != 0) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string capture = std::string(dir) + "/capture.raw";
    // Both variables must be set before the output module starts SDL audio, which is when SDL
    // chooses its driver.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    set_window_system(new HeadlessWindowSystem());
    mkdir("PlugIns", 0755);
    mkdir("Resources", 0755);
    mkdir("Resources/Music", 0755);
    mkdir("Resources/Music/DKC", 0755);
    symlink(MUSIC_RUN_DIR "/PlugIns/in_snes.so", "PlugIns/in_snes.so");
    symlink(MUSIC_RUN_DIR "/PlugIns/out_wave.so", "PlugIns/out_wave.so");
    std::vector<unsigned char> data = make_tone_spc();
    if (FILE* f = fopen("Resources/Music/DKC/01.SPC", "wb")) {
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
    const Notices failure = init_music_host(nullptr);
    if (!SNESAMP) {
        state.SkipWithError("no music host");
    } else {
        for (auto _ : state) {
            auto start = std::chrono::steady_clock::now();
            if (!play_music(1, 1).empty()) state.SkipWithError("the music does not play");
            // Sleeping between polls leaves the core to the decoder and audio threads; the roughly
            // 0.2 ms it can add is small against the 100 ms goal.
            while (SNESAMP->GetPosition() <= 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            auto end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            // Stopping comes after the end time is taken, so its cost stays out of the manually
            // reported figure.
            stop_music();
        }
    }
    delete SNESAMP;
    SNESAMP = nullptr;
    unlink("PlugIns/in_snes.so");
    unlink("PlugIns/out_wave.so");
    unlink("Resources/Music/DKC/01.SPC");
    unlink(capture.c_str());
    // rmdir removes only empty folders, so the files go first and then the folders from the
    // innermost outwards.
    rmdir("PlugIns");
    rmdir("Resources/Music/DKC");
    rmdir("Resources/Music");
    rmdir("Resources");
    if (chdir(old_cwd) != 0) perror("chdir");
    rmdir(dir);
}
BENCHMARK(BM_PlayToFirstSamples)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
