// The real plug-ins: the fixture SPC decoded by in_snes and played by
// out_wave into SDL's disk capture.
#include "base/functions.h"
#include "engine/message_boxes.h"
#include "music/winamp.h"
#include "spc_fixture.h"
#include "support/test_support.h"
#include "tone_analysis.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <thread>

namespace {

// Plays generated SPC files through a Winamp host and the two real plug-in libraries, then
// measures the bytes that SDL's disk driver wrote. The fixture sets SDL's environment variables
// first, writes the standard tone and builds a host with both plug-ins loaded and prepared. The
// tests then drive the host with calls such as Play, Pause, Seek and Stop, and compare positions
// with the time waited, or the captured sound with the frequency that the SPC's pitch implies. The
// last test repeats the round through the engine's music functions and the global SNESAMP instead
// of a host of its own.
std::string plugin_path(const char* name) { return std::string(MUSIC_RUN_DIR) + "/PlugIns/" + name; }

// RTLD_NOLOAD makes dlopen return a handle only when the library is already in the process. Such a
// success still adds a reference, so it is given back at once; otherwise asking would itself keep
// the library loaded.
bool library_loaded(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits until `done` holds, at most `ms` milliseconds; returns whether it held.
template <class F>
bool wait_until(F done, int ms) {
    // The limit is counted in sleeps of 10 ms: with 20000 ms the condition is tried up to 2000
    // times in the loop.
    for (int waited = 0; waited < ms; waited += 10) {
        if (done()) return true;
        wait_ms(10);
    }
    // One more look, for a condition that came true during the last sleep.
    return done();
}

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ws = install_headless();
        capture = dir.path() + "/capture.raw";
        // SDL reads these variables itself when it starts audio and opens the device, so both must
        // be in place before the output plug-in gets to work.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        write_file("tone.spc", make_tone_spc());
        host.reset(new Winamp(&message_box_sink()));
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on a
        // host with both plug-ins.
        ASSERT_EQ(host->LoadInputPlugin(plugin_path("in_snes.so").c_str(), nullptr), 1);
        ASSERT_EQ(host->LoadOutputPlugin(plugin_path("out_wave.so").c_str(), nullptr), 1);
        ASSERT_EQ(host->PreparePlugin("testfile.spc", nullptr), 1);
    }
    void TearDown() override {
        // The host goes first, while the capture settings still hold. The temporary directory is a
        // member and is destroyed after TearDown, so the capture's folder outlasts the host.
        host.reset();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    ScopedTempDir dir;
    HeadlessWindowSystem* ws = nullptr;
    std::string capture;
    std::unique_ptr<Winamp> host;
};

TEST_F(PlaybackTest, TheFixturePlaysItsToneIntoTheDevice) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(host->Play("tone.spc"), 0);
    EXPECT_EQ(Winamp::GetRate(), 32);
    EXPECT_EQ(Winamp::GetStereo(), 2);
    // What waits in front of the device stays well under 60 ms of sound.
    int most_queued = 0;
    // Thirty looks over about 1.5 seconds. The largest gap between written and played time is
    // kept, because a single look could miss a short build-up.
    for (int i = 0; i < 30; ++i) {
        wait_ms(50);
        most_queued = std::max(most_queued, host->out->GetWrittenTime() - host->out->GetOutputTime());
    }
    EXPECT_LE(most_queued, 40);
    EXPECT_EQ(host->IsPlaying(), 1);
    // The position is the sound the device has played: what its capture
    // holds but for the silence it played when it ran dry on a busy machine
    // (within a device buffer and the capture's own file buffer), and never
    // more than the time gone by.
    const int position = host->GetPosition();
    // Taken after the position was read, so the position is compared with a time that is not
    // earlier than its own reading.
    const int elapsed = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - started)
                                .count());
    const std::vector<int16_t> so_far = left_channel(read_file(capture));
    // One left sample stands for one frame. 48000 samples with 1600 silent ones give 46400 * 1000
    // / 32000 = 1450 ms; multiplying first keeps the milliseconds.
    const int sounding_ms = int((so_far.size() - silent_samples(so_far)) * 1000 / 32000);
    EXPECT_NEAR(position, sounding_ms, 80);
    EXPECT_LT(position, elapsed + 100);
    // Playback is ended and both plug-ins are released before the capture is read again, so the
    // measurements below work on a finished file.
    host->Stop();
    host->FreeInputPlugin();
    host->FreeOutputPlugin();

    std::vector<int16_t> left = left_channel(read_file(capture));
    ASSERT_GT(left.size(), 32000u);
    EXPECT_GT(rms(left), 3000.0);
    // The default pitch 0x1000 gives 1000 Hz, so the measured tone may be off by 1 Hz at most.
    double f = zero_crossing_frequency(left, 32000);
    EXPECT_NEAR(f, tone_frequency(ToneSpc()), tone_frequency(ToneSpc()) * 0.001);
    EXPECT_TRUE(ws->boxes().empty());
}

TEST_F(PlaybackTest, AnotherPitchGivesItsOwnTone) {
    ToneSpc spc;
    spc.pitch = 0x0C00;  // 750 Hz
    write_file("low.spc", make_tone_spc(spc));
    ASSERT_EQ(host->Play("low.spc"), 0);
    // A second of sound at the device (4 bytes a frame at 32000 Hz),
    // however long a loaded machine takes to deliver it.
    EXPECT_TRUE(wait_until([&] { return read_file(capture).size() >= 128000u; }, 20000));
    // Destroying the host ends playback before the capture is measured.
    host.reset();
    double f = zero_crossing_frequency(left_channel(read_file(capture)), 32000);
    // The tolerance is 0.75 Hz around 750 Hz, so the fixture's standard 1000 Hz tone could not
    // pass here.
    EXPECT_NEAR(f, tone_frequency(spc), tone_frequency(spc) * 0.001);
}

TEST_F(PlaybackTest, PauseHoldsThePositionAndResumeGoesOn) {
    ASSERT_EQ(host->Play("tone.spc"), 0);
    wait_ms(300);
    host->Pause();
    EXPECT_EQ(host->IsPaused(), 1);
    int held = host->GetPosition();
    // Half of the 300 ms waited; the rest is room for the start of the device.
    EXPECT_GT(held, 150);
    wait_ms(400);
    // Exact equality: the position may not creep by a millisecond during the 400 ms pause.
    EXPECT_EQ(host->GetPosition(), held);
    host->UnPause();
    EXPECT_EQ(host->IsPaused(), 0);
    wait_ms(400);
    EXPECT_GT(host->GetPosition(), held + 250);
}

TEST_F(PlaybackTest, StopThenUnloadIsClean) {
    ASSERT_EQ(host->Play("tone.spc"), 0);
    wait_ms(200);
    host->Stop();
    // The second Stop checks that stopping what is already stopped does no harm to the state read
    // below.
    host->Stop();
    EXPECT_EQ(host->GetPosition(), 0);
    EXPECT_EQ(host->IsPlaying(), 0);
    // A new track after a stop plays again, also when it was stopped paused.
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(host->Play("tone.spc"), 0);
        wait_ms(200);
        EXPECT_GT(host->GetPosition(), 50);
        host->Pause();
        host->Stop();
        // Stop has to clear the pause as well. The second round would notice a leftover one, since
        // its position must pass 50 ms after a plain Play.
        EXPECT_EQ(host->IsPaused(), 0);
    }
    // Playing another file replaces the one playing.
    ASSERT_EQ(host->Play("tone.spc"), 0);
    host->FreeOutputPlugin();  // stops the input first
    host->FreeInputPlugin();
    // The question goes to the dynamic loader, so a handle left open anywhere in the process makes
    // these two checks fail.
    EXPECT_FALSE(library_loaded(plugin_path("in_snes.so")));
    EXPECT_FALSE(library_loaded(plugin_path("out_wave.so")));
    EXPECT_TRUE(ws->boxes().empty());
}

// The disk capture is opened afresh (emptied) whenever the device is: one
// capture holding both tracks shows that the device stayed open.
TEST_F(PlaybackTest, TheDeviceStaysOpenFromTrackToTrackAndIsReopenedForAnotherFormat) {
    ToneSpc low;
    low.pitch = 0x0C00;
    write_file("low.spc", make_tone_spc(low));
    ASSERT_EQ(host->Play("tone.spc"), 0);
    // 64000 bytes are 16000 frames of 4 bytes, half a second at 32000 Hz.
    ASSERT_TRUE(wait_until([&] { return read_file(capture).size() >= 64000u; }, 20000));
    host->Stop();
    // Read between Stop and the next Play, so this size marks where the second track begins.
    const size_t first_track = read_file(capture).size();
    ASSERT_EQ(host->Play("low.spc"), 0);
    ASSERT_TRUE(wait_until([&] { return read_file(capture).size() >= first_track + 128000u; }, 20000));
    host->Stop();
    std::vector<int16_t> left = left_channel(read_file(capture));
    // The byte count becomes a count of left samples: 64000 bytes give index 16000. Had the file
    // been emptied between the tracks, this first part would hold the 750 Hz tone and fail the
    // 1000 Hz check.
    const std::vector<int16_t> first(left.begin(), left.begin() + long(first_track / 4));
    const std::vector<int16_t> second(left.begin() + long(first_track / 4), left.end());
    EXPECT_NEAR(zero_crossing_frequency(first, 32000), tone_frequency(ToneSpc()), tone_frequency(ToneSpc()) * 0.002);
    EXPECT_NEAR(zero_crossing_frequency(second, 32000), tone_frequency(low), tone_frequency(low) * 0.002);

    // Another format needs another device.
    ASSERT_GE(host->out->Open(48000, 2, 16, -1, -1), 0);
    // A capture shorter than the first track shows that the file was emptied, and so that the
    // device was opened anew.
    EXPECT_LT(read_file(capture).size(), first_track);
    host->out->Close();
}

TEST_F(PlaybackTest, AnUnreadableOrForeignFileIsRefused) {
    std::vector<unsigned char> spc = make_tone_spc();
    std::vector<unsigned char> truncated(spc.begin(), spc.begin() + 0x8000);
    std::vector<unsigned char> wrong_magic = spc;
    wrong_magic[0] = 'X';
    // Longer than the fixture's 0x10200 bytes, so a check of the size alone would let it through.
    std::vector<unsigned char> text(0x10400, 'a');
    write_file("truncated.spc", truncated);
    // One byte short of the fixture's full size, the closest case to a complete file.
    write_file("nearly.spc", std::vector<unsigned char>(spc.begin(), spc.end() - 1));
    write_file("magic.spc", wrong_magic);
    write_file("text.spc", text);
    write_file("empty.spc", {});
    for (const char* name : {"truncated.spc", "nearly.spc", "magic.spc", "text.spc", "empty.spc"}) {
        EXPECT_EQ(host->Play(name), -1) << name;
        EXPECT_EQ(host->IsOurFile(name), 0) << name;
    }
    // The counter-check: a plug-in that refused everything would pass the loop above but not this
    // line.
    EXPECT_EQ(host->IsOurFile("tone.spc"), 1);
    EXPECT_TRUE(ws->boxes().empty());
}

TEST_F(PlaybackTest, TheTagGivesTitleLengthAndTheInformationBox) {
    char title[GETFILEINFO_TITLE_LENGTH];
    int length = 0;
    EXPECT_EQ(host->GetFileInfo("tone.spc", title, &length), 1);
    EXPECT_STREQ(title, "Fixture Tone");
    // The tag's 180 seconds in milliseconds; the fade of 10000 ms is not added.
    EXPECT_EQ(length, 180000);

    ToneSpc untitled;
    // Without a song name in the tag, the title is the file name without its extension.
    untitled.song = "";
    write_file("Jungle Groove.spc", make_tone_spc(untitled));
    host->GetFileInfo("Jungle Groove.spc", title, &length);
    EXPECT_STREQ(title, "Jungle Groove");

    ASSERT_EQ(host->Play("tone.spc"), 0);
    EXPECT_EQ(host->GetLength(), 180000);
    // An empty name asks for the track being played. The buffer still holds "Jungle Groove", so a
    // call that wrote nothing would be noticed.
    host->GetFileInfo("", title, &length);
    EXPECT_STREQ(title, "Fixture Tone");
    host->Stop();

    // The three calls are made in the order in which the boxes are checked below: file
    // information, input set-up, output set-up.
    host->InfoBox("tone.spc", nullptr);
    host->InConfig(nullptr);
    host->OutConfig(nullptr);
    std::vector<RecordedBox> boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].caption, "SPC File Information");
    EXPECT_EQ(boxes[0].text,
              "Song: Fixture Tone\nGame: VANTOR Test Suite\nArtist: Test Composer\n"
              "Dumped by: Fixture\nComment: A looping square wave\nLength: 3:00");
    EXPECT_EQ(boxes[0].icon(), unsigned(MB_ICONINFORMATION));
    EXPECT_NE(boxes[1].text.find("nothing to set up"), std::string::npos);
    EXPECT_NE(boxes[2].text.find("nothing to set up"), std::string::npos);
}

TEST_F(PlaybackTest, SeekMovesThePosition) {
    ASSERT_EQ(host->Play("tone.spc"), 0);
    EXPECT_EQ(host->IsSeekable(), 1);
    host->Seek(60000);
    EXPECT_EQ(host->GetPosition(), 60000);  // at once, while the decoder seeks
    // Passing 60100 shows that playback goes on from the target and does not just report it.
    EXPECT_TRUE(wait_until([&] { return host->GetPosition() > 60100; }, 3000));
    EXPECT_LT(host->GetPosition(), 61000);
    // Past the tag's length and fade (190 s) the music loops on.
    host->Seek(195000);
    EXPECT_TRUE(wait_until([&] { return host->GetPosition() > 195500; }, 5000));
    host.reset();
    std::vector<int16_t> left = left_channel(read_file(capture));
    // The last 3200 samples are 100 ms of sound. They must still be loud, which a track faded out
    // at its tagged end would not be.
    std::vector<int16_t> tail(left.end() - 3200, left.end());
    EXPECT_GT(rms(tail), 3000.0);
}

TEST_F(PlaybackTest, VolumeScalesTheSamples) {
    // Set before Play, so the very first samples are scaled too; the whole capture is measured
    // below.
    host->SetVolume(0);
    ASSERT_EQ(host->Play("tone.spc"), 0);
    wait_ms(500);
    host.reset();
    EXPECT_LT(rms(left_channel(read_file(capture))), 1.0);
}

TEST_F(PlaybackTest, WithoutAUsableDeviceTheSilentOneIsUsed) {
    // The host made in SetUp was loaded under the disk driver, so it is replaced by one that loads
    // its plug-ins with the unusable driver name in force.
    host.reset();
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    host.reset(new Winamp(&message_box_sink()));
    ASSERT_EQ(host->LoadInputPlugin(plugin_path("in_snes.so").c_str(), nullptr), 1);
    ASSERT_EQ(host->LoadOutputPlugin(plugin_path("out_wave.so").c_str(), nullptr), 1);
    ASSERT_EQ(host->PreparePlugin("testfile.spc", nullptr), 1);
    // Standard error is captured from before the first Play until after the second, so a message
    // repeated for each track would show up twice.
    testing::internal::CaptureStderr();
    ASSERT_EQ(host->Play("tone.spc"), 0);
    wait_ms(300);
    EXPECT_GT(host->GetPosition(), 100);
    host->Stop();
    ASSERT_EQ(host->Play("tone.spc"), 0);  // a second track
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ws->boxes().empty());
    // Said once on standard error, not per track.
    const std::string muted = "so the music is muted.";
    EXPECT_NE(said.find(muted), std::string::npos) << said;
    // The search resumes one character after the first hit. If there was no hit, npos + 1 wraps to
    // 0, the second search fails as well, and only the check above reports it.
    EXPECT_EQ(said.find(muted, said.find(muted) + 1), std::string::npos) << said;
}

}  // namespace

// Start-up and the level's music over the real plug-ins, as the engine uses
// them from its run folder.
#include "music/music.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(LevelMusicTest, StartupThenPlayPauseResumeAndStop) {
    ScopedTempDir dir;
    HeadlessWindowSystem* ws = install_headless();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (dir.path() + "/capture.raw").c_str(), 1);
    mkdir("PlugIns", 0755);
    std::filesystem::copy_file(plugin_path("in_snes.so"), "PlugIns/in_snes.so");
    std::filesystem::copy_file(plugin_path("out_wave.so"), "PlugIns/out_wave.so");
    mkdir("Resources", 0755);
    mkdir("Resources/Music", 0755);
    // mkdir creates one level at a time, so the parents come first.
    mkdir("Resources/Music/DKC", 0755);
    // This is the path that play_music(1, 3) has to find; case counts in the name on Linux.
    write_file("Resources/Music/DKC/03.SPC", make_tone_spc());

    // Start-up problems come back as notices. Showing them turns them into recorded boxes, which
    // the check for no boxes further down would catch.
    show_notices(init_music_host(&message_box_sink()));
    ASSERT_NE(SNESAMP, nullptr);
    show_notices(play_music(1, 3));
    wait_ms(300);
    pause_music();
    int held = SNESAMP->GetPosition();
    EXPECT_GT(held, 150);
    wait_ms(200);
    EXPECT_EQ(SNESAMP->GetPosition(), held);
    unpause_music();
    wait_ms(200);
    EXPECT_GT(SNESAMP->GetPosition(), held + 100);
    stop_music();
    EXPECT_EQ(SNESAMP->GetPosition(), 0);
    EXPECT_TRUE(ws->boxes().empty());

    // A level whose music file is missing: one box, and the level goes on.
    missing_music_reported = false;
    show_notices(play_music(1, 4));
    std::vector<RecordedBox> boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 tests for a prefix, so the rest of the message is left open.
    EXPECT_EQ(boxes[0].text.rfind("The music file \"Resources/Music/DKC/04.SPC\" was not found", 0), 0u);

    // The global host is deleted and cleared here because it would outlive the test; the capture
    // is read after that.
    delete SNESAMP;
    SNESAMP = nullptr;
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    // 32000 bytes are a quarter of a second, well below the 500 ms that were played around the
    // pause.
    EXPECT_GT(read_file(dir.path() + "/capture.raw").size(), 32000u);
}

}  // namespace
