// The demo image as a user gets it: built from assets/demo, imported as the
// first run imports it, every level drawn by vantor-render; and its tiles'
// art checked against their physics, kind by kind.
#include "demo_build.h"
#include "fixture_import.h"
#include "level/physics_known.h"
#include "rom/archetype_tables.h"
#include "rom/import_ledger.h"
#include "rom/rom_identity.h"
#include "support/test_support.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <loadpng.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}
std::string assets() { return env("VANTOR_SOURCE_DIR") + "/assets"; }

int count_files(const std::string& folder, const std::string& ext) {
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ext) ++n;
    return n;
}

class DemoImage : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        ws = install_headless();
        ASSERT_NO_THROW(demo = build_demo(assets()));
        set_config_file("Configuration.INI");
        ASSERT_TRUE(vantor_fixture::import_fixture_image(ws, demo.image));
    }
    ScopedTempDir dir;
    HeadlessWindowSystem* ws = nullptr;
    DemoBuild demo;
};

TEST_F(DemoImage, ImportWritesEveryFileWithoutABox) {
    for (const RecordedBox& b : ws->boxes()) ADD_FAILURE() << "box \"" << b.caption << "\": " << b.text;
    EXPECT_EQ(import_failed_count(), 0);
    EXPECT_EQ(count_files("Resources/Levels", ".CDL"), 44);
    EXPECT_TRUE(file_exists("Resources/Banana Group Sets/DKC1.BGS"));
    EXPECT_EQ(count_files("Resources/Physmaps", ".APM"), 14);
    for (int a = 0; a < NUM_ARCHETYPES; ++a) {
        char folder[32];
        std::snprintf(folder, sizeof folder, "Resources/Tilesets/%02X", a);
        EXPECT_EQ(count_files(folder, ".PNG"), tilenums[a]) << folder;
    }
    EXPECT_EQ(count_files("Resources/Sprites", ".PNG"), 8);
    // The image names itself as the demo, with a correct checksum.
    const RomIdentification id = identify_rom_image(demo.image.data(), demo.image.size());
    EXPECT_EQ(id.kind, RomKind::Demo) << rom_identity_line(id);
    EXPECT_EQ(id.title, "VANTOR DEMO          ");
    // The demo carries a real physics table for every archetype.
    for (int a = 0; a < NUM_ARCHETYPES; ++a) EXPECT_TRUE(physics_known(a)) << a;
}

TEST_F(DemoImage, EveryLevelIsDrawnWholeWithoutAWarning) {
    const std::string tool = env("VANTOR_BUILD_DIR") + "/bin/vantor-render";
    // The installed picture of the physics overlay, as in a run folder.
    fs::copy_file(env("VANTOR_RUN_DIR") + "/Resources/Physmaps/Phys.PNG", "Resources/Physmaps/Phys.PNG");
    int drawn = 0;
    for (const auto& e : fs::directory_iterator("Resources/Levels")) {
        const std::string level = e.path().string();
        const std::string cmd = "'" + tool + "' '" + level + "' whole.png --whole >out.txt 2>err.txt";
        const int status = std::system(cmd.c_str());
        const auto err = read_file("err.txt");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << level;
        EXPECT_TRUE(err.empty()) << level << ": " << std::string(err.begin(), err.end());
        ++drawn;
    }
    EXPECT_EQ(drawn, 44);
}

// --- what the demo looks like -------------------------------------------------

// A picture vantor-render drew of a demo level, pixels 0xRRGGBB.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
};

Picture render(const std::string& args) {
    const std::string tool = env("VANTOR_BUILD_DIR") + "/bin/vantor-render";
    Picture p;
    if (std::system(("'" + tool + "' " + args + " pic.png >out.txt 2>err.txt").c_str()) != 0) return p;
    BITMAP* b = load_png("pic.png", nullptr);
    if (!b) return p;
    p.w = b->w;
    p.h = b->h;
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) p.px.push_back(uint32_t(getpixel(b, x, y)) & 0xFFFFFF);
    destroy_bitmap(b);
    return p;
}

// The level player's background colour, where no tile draws.
constexpr uint32_t PLAIN_BACKGROUND = 0x202020;

// Relative luminance of an sRGB colour (0 to 1).
double luminance(double r, double g, double b) {
    auto lin = [](double c) {
        c /= 255;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// What a newcomer sees, level by level and theme by theme, against the
// demo's goals: the physics overlay visible but light over the art, opening
// views that are not plain background, enough different blocks, and ground
// that stands out from the scenery behind it. The figures are printed.
TEST_F(DemoImage, PicturesMeetTheDemosGoals) {
    fs::copy_file(env("VANTOR_RUN_DIR") + "/Resources/Physmaps/Phys.PNG", "Resources/Physmaps/Phys.PNG");
    std::vector<double> changed_share, mean_change, background_share, distinct_blocks;
    std::set<uint16_t> all_blocks;  // tile | flip, with the archetype above
    struct Sums {
        double ground[3] = {}, scenery[3] = {};
        long ground_n = 0, scenery_n = 0;
        std::vector<double> background;
    };
    std::map<std::string, Sums> themes;
    std::map<int, std::string> theme_of;
    for (const DemoTheme& t : demo.themes)
        for (int a : t.archetypes) theme_of[a] = t.name;
    for (const RomLevel& l : demo.levels) {
        char file[40];
        std::snprintf(file, sizeof file, "Resources/Levels/%02X.CDL", l.id);
        SCOPED_TRACE(file);
        const std::string level = std::string(file) + " ";
        std::set<uint16_t> blocks(l.blocks.begin(), l.blocks.end());
        distinct_blocks.push_back(double(blocks.size()));
        const int archetype = rom_level_archetype(l.id);
        for (uint16_t b : blocks) all_blocks.insert(uint16_t(b ^ archetype << 10));
        // The overlay over the art of the whole level.
        const Picture art = render(level + "--whole --layers tiles");
        const Picture both = render(level + "--whole --layers tiles,physics");
        ASSERT_TRUE(art.w > 0 && both.w == art.w && both.h == art.h);
        long art_pixels = 0, changed = 0;
        double change = 0;
        for (size_t i = 0; i < art.px.size(); ++i) {
            if (art.px[i] == PLAIN_BACKGROUND) continue;
            ++art_pixels;
            changed += art.px[i] != both.px[i];
            for (int s = 0; s < 24; s += 8)
                change += std::abs(int(art.px[i] >> s & 0xFF) - int(both.px[i] >> s & 0xFF)) / 3.0;
        }
        ASSERT_GT(art_pixels, 0);
        changed_share.push_back(double(changed) / double(art_pixels));
        mean_change.push_back(change / double(art_pixels));
        // The opening view: plain background, and ground against scenery.
        const Picture view = render(level + "--layers tiles");
        const Picture solid = render(level + "--layers physics");
        ASSERT_TRUE(view.w == 256 && solid.w == 256);
        Sums& sums = themes[theme_of[archetype]];
        long plain = 0;
        for (size_t i = 0; i < view.px.size(); ++i) {
            const uint32_t c = view.px[i];
            if (c == PLAIN_BACKGROUND) {
                ++plain;
                continue;
            }
            const bool ground = solid.px[i] != PLAIN_BACKGROUND;
            double* into = ground ? sums.ground : sums.scenery;
            for (int k = 0; k < 3; ++k) into[k] += double(c >> (16 - 8 * k) & 0xFF);
            ++(ground ? sums.ground_n : sums.scenery_n);
        }
        background_share.push_back(double(plain) / double(view.px.size()));
        sums.background.push_back(background_share.back());
    }
    std::printf("overlay over the art: %.1f%% of its pixels changed, by %.1f per channel on average (medians)\n",
                100 * median(changed_share), median(mean_change));
    std::printf("opening views: %.1f%% plain background (median)\n", 100 * median(background_share));
    std::printf("blocks: %.0f different in a level (median), %zu over all levels\n", median(distinct_blocks),
                all_blocks.size());
    EXPECT_GE(median(changed_share), 0.03);
    EXPECT_LE(median(mean_change), 20);
    EXPECT_LE(median(background_share), 0.15);
    EXPECT_GE(median(distinct_blocks), 25);
    EXPECT_GE(all_blocks.size(), 400u);
    for (const DemoTheme& t : demo.themes) {
        const Sums& s = themes[t.name];
        ASSERT_GT(s.ground_n, 0) << t.name;
        ASSERT_GT(s.scenery_n, 0) << t.name;
        const double g = luminance(s.ground[0] / s.ground_n, s.ground[1] / s.ground_n, s.ground[2] / s.ground_n);
        const double k = luminance(s.scenery[0] / s.scenery_n, s.scenery[1] / s.scenery_n, s.scenery[2] / s.scenery_n);
        const double contrast = (std::max(g, k) + 0.05) / (std::min(g, k) + 0.05);
        std::printf("theme %s: %d different tiles, opening views %.1f%% plain background (median), ground against "
                    "scenery %.2f:1 (luminance %.3f against %.3f)\n",
                    t.name.c_str(), t.distinct_tiles, 100 * median(s.background), contrast, g, k);
        EXPECT_GE(t.distinct_tiles, 120) << t.name;
        EXPECT_GE(contrast, 3.0) << t.name;
    }
}

// --- art against physics ------------------------------------------------------

// The shape kind of every physics image, from the physics picture's source.
std::map<int, std::string> shape_kinds() {
    std::map<int, std::string> kinds;
    std::ifstream in(assets() + "/physics.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        int n;
        std::string kind;
        if (words >> n >> kind) kinds[n] = kind;
    }
    return kinds;
}

struct Half {
    std::vector<bool> art;      // 16 x 32: drawn pixels of the tile's half
    std::vector<bool> physics;  // 16 x 32: drawn pixels of its physics image
};

// What a half's art must show for each kind of physics shape: the share of
// its 512 pixels where art and physics agree, over the rows that count.
struct Rule {
    const char* kind;
    int first_row, last_row;  // relative to the shape's top edge for platforms, else absolute
    double agreement;
};
const Rule RULES[] = {
    {"solid", 0, 31, 0.97},     {"floor", 0, 31, 0.97},  {"slope", 0, 31, 0.95}, {"ceiling", 0, 31, 0.97},
    {"ceilslope", 0, 31, 0.95}, {"water", 0, 31, 0.97},
    // The bar of a one-way platform is drawn as a plank below it; nothing
    // further down.
    {"platform", 0, 31, 0.0},
};

TEST_F(DemoImage, EveryTileKindsArtAgreesWithItsPhysics) {
    const auto kinds = shape_kinds();
    BITMAP* phys = load_png((env("VANTOR_RUN_DIR") + "/Resources/Physmaps/Phys.PNG").c_str(), nullptr);
    ASSERT_TRUE(phys);
    auto physics_pixels = [&](int value) {
        const int k = value & 0x7F;
        const int x0 = (k < 64 ? 2 : 141) + 17 * (k % 64 % 8), y0 = 10 + 42 * (k % 64 / 8);
        std::vector<bool> m(16 * 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 16; ++x) {
                const int sx = value & 0x80 ? 15 - x : x;
                const int p = getpixel(phys, x0 + sx, y0 + y);
                m[y * 16 + x] = !(getr32(p) == 255 && getg32(p) == 0 && getb32(p) == 255);
            }
        return m;
    };
    std::map<std::string, int> checked;
    const int tiles = static_cast<int>(demo.tile_names.size());
    for (int a = 0; a < NUM_ARCHETYPES; ++a) {
        std::set<uint32_t> scenery;
        for (const DemoTheme& t : demo.themes)
            if (std::find(t.archetypes.begin(), t.archetypes.end(), a) != t.archetypes.end())
                scenery.insert(t.scenery_colours.begin(), t.scenery_colours.end());
        char path[64];
        std::snprintf(path, sizeof path, "Resources/Physmaps/%02X.APM", a);
        const auto apm = read_file(path);
        ASSERT_GE(apm.size(), size_t(2 * (tiles - 1)));
        for (int t = 0; t < tiles; ++t) {
            std::snprintf(path, sizeof path, "Resources/Tilesets/%02X/%04d.PNG", a, t);
            BITMAP* b = load_png(path, nullptr);
            ASSERT_TRUE(b) << path;
            const int values[2] = {t ? apm[2 * (t - 1)] : 0, t ? apm[2 * (t - 1) + 1] : 0};
            const std::string tile = demo.tile_names[t] + " of archetype " + std::to_string(a);
            bool any_art = false;
            for (int h = 0; h < 2; ++h) {
                Half half{std::vector<bool>(512), physics_pixels(values[h])};
                for (int y = 0; y < 32; ++y)
                    for (int x = 0; x < 16; ++x) {
                        // Scenery behind the ground (the backdrop's colours) is
                        // not the ground's art.
                        const int p = getpixel(b, 16 * h + x, y);
                        const uint32_t rgb = uint32_t(getr32(p)) << 16 | uint32_t(getg32(p)) << 8 | uint32_t(getb32(p));
                        half.art[y * 16 + x] = geta32(p) != 0 && !scenery.count(rgb);
                    }
                for (bool p : half.art) any_art = any_art || p;
                const std::string kind = kinds.count(values[h] & 0x7F) ? kinds.at(values[h] & 0x7F) : "?";
                ++checked[kind];
                if (kind == "empty") continue;  // air, or a background detail
                const Rule* rule = nullptr;
                for (const Rule& r : RULES)
                    if (kind == r.kind) rule = &r;
                ASSERT_TRUE(rule) << tile << ": no rule for physics shape " << kind;
                if (kind == "platform") {
                    // Every column has its plank across the bar's rows and
                    // nothing from 8 rows under the bar's top on.
                    int bar = 32;
                    for (int y = 0; y < 32 && bar == 32; ++y)
                        for (int x = 0; x < 16; ++x)
                            if (half.physics[y * 16 + x]) bar = y;
                    for (int x = 0; x < 16; ++x) {
                        EXPECT_TRUE(half.art[bar * 16 + x] && half.art[(bar + 1) * 16 + x]) << tile << " column " << x;
                        for (int y = bar + 8; y < 32; ++y) EXPECT_FALSE(half.art[y * 16 + x]) << tile;
                    }
                    continue;
                }
                int agree = 0;
                for (int i = 0; i < 512; ++i) agree += half.art[i] == half.physics[i];
                EXPECT_GE(agree, rule->agreement * 512) << tile << ", " << (h ? "right" : "left") << " half ("
                                                        << kind << ")";
            }
            // A tile with nothing drawn has no physics.
            if (!any_art) {
                EXPECT_EQ(values[0], 0) << tile;
                EXPECT_EQ(values[1], 0) << tile;
            }
            destroy_bitmap(b);
        }
    }
    destroy_bitmap(phys);
    // The demo's tile set uses every kind of shape the rules know.
    for (const Rule& r : RULES) EXPECT_GT(checked[r.kind], 0) << "no demo tile has a " << r.kind << " half";
}

// Layout faults in the sources are refused with the place and the reason.
TEST(DemoSources, LayoutFaultsAreRefusedWithTheirLine) {
    struct Case {
        const char* from;
        const char* to;
        const char* message;
    } cases[] = {
        {"flat 5 b line5 0 flat 4\nend", "flat 8 b line8 0 flat 1\nend",
         "the banana group reaches past the level's end"},
        {"\"Fernway Trail\"", "\"Fernway TraiL\"", "a level name ends in a small letter or R"},
        {"level 0xBF \"Broken Aqueduct\" rows 12\n  ground 1 flat 4", "level 0xBF \"Broken Aqueduct\" rows 12\n  ground 1 flat 5",
         "64 columns wide, not 65"},
        {"level 0x16 ", "level 0x0C ", "is laid out twice"},
    };
    for (const Case& c : cases) {
        ScopedTempDir dir;
        fs::copy(assets(), "assets", fs::copy_options::recursive);
        std::ifstream in("assets/demo/levels.txt");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        text.replace(at, std::string(c.from).size(), c.to);
        std::ofstream("assets/demo/levels.txt") << text;
        try {
            build_demo("assets");
            ADD_FAILURE() << "accepted: " << c.to;
        } catch (const DemoSourceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("levels.txt:"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
