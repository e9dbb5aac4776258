// The demo's music: a tune of its own for every theme, decoded from the SPC
// files the build writes, and the faults in the tune sources that the build
// refuses.
#include "demo_build.h"
#include "support/test_support.h"

#include <gme/gme.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

std::string assets() {
    const char* v = std::getenv("VANTOR_SOURCE_DIR");
    return std::string(v ? v : "") + "/assets";
}

// `seconds` of the file's stereo sound at 32 kHz, as libgme decodes it.
std::vector<short> decode(const std::vector<uint8_t>& spc, int seconds) {
    Music_Emu* emu = nullptr;
    EXPECT_EQ(gme_open_data(spc.data(), static_cast<long>(spc.size()), &emu, 32000), nullptr);
    if (!emu) return {};
    gme_set_autoload_playback_limit(emu, 0);
    gme_ignore_silence(emu, 1);
    EXPECT_EQ(gme_start_track(emu, 0), nullptr);
    std::vector<short> out(static_cast<size_t>(seconds) * 32000 * 2);
    for (size_t at = 0; at < out.size(); at += 4096)
        EXPECT_EQ(gme_play(emu, static_cast<int>(std::min<size_t>(4096, out.size() - at)), &out[at]), nullptr);
    gme_delete(emu);
    return out;
}

struct Sound {
    double rms = 0, side_share = 0, high_share = 0;
    int peak = 0;
};

// Loudness, the share of the difference between the channels, and the share
// of the mid signal above 4 kHz (through a fourth-order Butterworth high-pass).
Sound measure(const std::vector<short>& s) {
    Sound m;
    const double w = std::tan(M_PI * 4000.0 / 32000.0);
    struct Biquad {
        double b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double run(double x) {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            return y;
        }
    };
    auto high_pass = [w](double q) {
        const double n = 1 / (1 + w / q + w * w);
        return Biquad{n, -2 * n, n, 2 * (w * w - 1) * n, (1 - w / q + w * w) * n};
    };
    Biquad h1 = high_pass(0.5412), h2 = high_pass(1.3066);
    double all = 0, side = 0, mid = 0, high = 0;
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        const double l = s[i], r = s[i + 1], c = (l + r) / 2;
        all += (l * l + r * r) / 2;
        side += (l - r) * (l - r);
        mid += (l + r) * (l + r);
        const double hp = h2.run(h1.run(c));
        high += hp * hp;
        m.peak = std::max({m.peak, std::abs(static_cast<int>(l)), std::abs(static_cast<int>(r))});
    }
    m.rms = std::sqrt(all / static_cast<double>(s.size() / 2));
    m.side_share = side / std::max(mid, 1.0);
    m.high_share = high / std::max(mid / 4, 1.0);
    return m;
}

// Every theme has a tune of its own that plays a minute before it repeats,
// in stereo, bright enough (the first tune had 0.03% of its sound above
// 4 kHz) and, over its whole length, without clipping.
TEST(DemoMusic, EveryThemeHasATuneOfItsOwn) {
    DemoBuild demo;
    ASSERT_NO_THROW(demo = build_demo(assets()));
    std::set<std::string> themes, tune_themes, titles;
    for (const DemoTheme& t : demo.themes) themes.insert(t.name);
    for (const DemoTuneInfo& t : demo.tunes) {
        tune_themes.insert(t.theme);
        titles.insert(t.title);
        EXPECT_GE(t.loop_seconds, 60.0) << t.title;
        char name[16];
        std::snprintf(name, sizeof name, "DKC/%02X.SPC", t.tracks.front());
        ASSERT_TRUE(demo.music.count(name)) << name;
        const Sound s = measure(decode(demo.music[name], static_cast<int>(t.loop_seconds) + 2));
        EXPECT_GT(s.rms, 1500.0) << t.title;
        EXPECT_LT(s.peak, 32000) << t.title << " clips";
        EXPECT_GT(s.side_share, 0.01) << t.title << " is not in stereo";
        EXPECT_GT(s.high_share, 0.005) << t.title << " is muffled";
    }
    EXPECT_EQ(tune_themes, themes);
    EXPECT_EQ(titles.size(), demo.tunes.size());
}

// Faults in the tune sources stop the build with the file, the line and the
// reason.
TEST(DemoMusic, TuneFaultsAreRefusedWithTheirFile) {
    struct Case {
        const char* file;
        const char* from;
        const char* to;
        const char* message;
    } cases[] = {
        {"jungle.txt", "song intro verse canopy return", "song intro verse", "before it repeats; it must play at least 60 s"},
        {"jungle.txt", "tracks 0 4 13", "tracks 0 4 9 13", "track 9 is played by"},
        {"snow.txt", "tracks 2 7 9 10", "tracks 2 7 10", "no tune plays track 9"},
        {"jungle.txt", "kick  | x . . x x . . . | *15", "kick  | x . . x x . . . | *14", "voice kick has 120 steps, not 128"},
        {"jungle.txt", "lead  | e5 . g5 . a5 . g5 e5 |", "lead  | e5 . g5 . a5 . g5 x |", "is not a drum"},
        {"cave.txt", "drip | d6 - - a5", "drip | d6 - - h5", "\"h5\" is not a note"},
    };
    for (const Case& c : cases) {
        ScopedTempDir dir;
        fs::copy(assets(), "assets", fs::copy_options::recursive);
        const std::string path = std::string("assets/demo/music/") + c.file;
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::string(c.from).size(), c.to);
        std::ofstream(path) << text;
        try {
            build_demo("assets");
            ADD_FAILURE() << "accepted: " << c.to;
        } catch (const DemoSourceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("music"), std::string::npos) << e.what();
        }
    }
}

// A snow level whose track a jungle tune plays is refused: each level plays
// its own theme's tune.
TEST(DemoMusic, ALevelPlaysItsThemesTune) {
    ScopedTempDir dir;
    fs::copy(assets(), "assets", fs::copy_options::recursive);
    for (const auto& [file, from, to] : {std::tuple{"jungle.txt", "tracks 0 4 13", "tracks 0 4 9 13"},
                                         std::tuple{"snow.txt", "tracks 2 7 9 10", "tracks 2 7 10"}}) {
        const std::string path = std::string("assets/demo/music/") + file;
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.replace(text.find(from), std::string(from).size(), to);
        std::ofstream(path) << text;
    }
    try {
        build_demo("assets");
        ADD_FAILURE() << "a snow level plays the jungle tune";
    } catch (const DemoSourceError& e) {
        EXPECT_NE(std::string(e.what()).find("is a snow level, but its track 9 plays \"Canopy Walk\", the jungle tune"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
