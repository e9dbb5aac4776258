// vantor-render: the tool run on fixture levels, its PNG files read back.
#include "level_test_env.h"

#include "base/variables.h"
#include "level/classes.h"
#include "level/level_image.h"
#include "level/level_loader.h"

#include <allegro.h>
#include <loadpng.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The tool beside the tests: build/bin/ next to build/tests/.
std::string tool_path() {
    if (const char* build = std::getenv("VANTOR_BUILD_DIR")) return std::string(build) + "/bin/vantor-render";
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string("./x");
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../bin/vantor-render";
}

class RenderTest : public LevelTest {
protected:
    // Runs the tool in the working folder; returns its exit status.
    static int render(const std::string& args) {
        const std::string cmd = tool_path() + " " + args + " >render.out 2>render.err";
        const int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // A 10 x 9 block level (320 x 288 pixels, more than one view each way):
    // block (x, y) shows tile x + y, and one banana group.
    FixtureLevel mosaic_level() {
        FixtureLevel l;
        l.width = 10;
        l.height = 9;
        l.start_x = 20;
        l.start_y = 30;
        for (int x = 0; x < 10; ++x)
            for (int y = 0; y < 9; ++y) block_at(l, x, y) = {0, x + y};
        l.bananas = {{false, 3, 38, 34}};  // cell (38, 34): level pixel (304, 272)
        return l;
    }
    void SetUp() override {
        LevelTest::SetUp();
        write_level_resources(20, {{5, {0, 0}}}, {{3, {1, 1, {1}}}});
        write_level_file(level_path(0x16), mosaic_level());
    }
};

struct Png {
    BITMAP* bmp;
    explicit Png(const char* path) : bmp(load_png(path, nullptr)) {}
    ~Png() {
        if (bmp) destroy_bitmap(bmp);
    }
    uint32_t at(int x, int y) const { return uint32_t(getpixel(bmp, x, y)); }
};

TEST_F(RenderTest, WholeLevelIsOneOpaqueMap) {
    ASSERT_EQ(render("Resources/Levels/16.CDL whole.png --whole"), 0);
    Png png("whole.png");
    ASSERT_TRUE(png.bmp);
    EXPECT_EQ(png.bmp->w, 320);
    EXPECT_EQ(png.bmp->h, 288);
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 9; ++y) {
            const uint32_t c = png.at(x * 32 + 10, y * 32 + 10);
            EXPECT_EQ(red_of(c), x + y + 1) << x << "," << y;
            EXPECT_EQ(c >> 24, 0xFFu);
        }
    // The physics overlay of tile 5 and the banana in the last view.
    EXPECT_EQ(blue_of(png.at(32 * 5, 10)), phys_mark_added(0));
    EXPECT_EQ(png.at(305, 273) & 0xFFFFFF, fixture_banana_colour(0) & 0xFFFFFF);
}

TEST_F(RenderTest, ViewsAreWhatTheCameraDraws) {
    struct Case { std::string args; int x, y, scale; } cases[] = {
        {"", 20, 30, 1},                     // the camera start
        {"--at 40 8 --scale 2", 40, 8, 2},
        {"--at 1000 1000", 64, 64, 1},       // held inside the level
    };
    // The working folder has no font files: the tool takes those of the
    // build's run folder, and so does the camera drawn here.
    const std::string run = std::getenv("VANTOR_RUN_DIR");
    FONT** fonts[] = {&MicroFont, &MicroCounterFontRed, &MicroCounterFontGreen, &MicroCounterFontBlue};
    const char* names[] = {"MicroFont", "MicroCounterFontRed", "MicroCounterFontGreen", "MicroCounterFontBlue"};
    for (int i = 0; i < 4; ++i) *fonts[i] = load_font((run + "/Resources/" + names[i] + ".bmp").c_str(), nullptr, nullptr);
    Notices notes;
    std::unique_ptr<CCamera> cam(load_level(level_path(0x16), nullptr, &notes));
    ASSERT_TRUE(cam);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ASSERT_EQ(render("Resources/Levels/16.CDL view.png " + c.args), 0);
        Png png("view.png");
        ASSERT_TRUE(png.bmp);
        EXPECT_EQ(png.bmp->w, 256 * c.scale);
        EXPECT_EQ(png.bmp->h, 224 * c.scale);
        cam->x = c.x * 256;
        cam->y = c.y * 256;
        BITMAP* want = draw_camera_view(*cam);
        int differing = 0;
        for (int y = 0; y < 224; ++y)
            for (int x = 0; x < 256; ++x)
                differing += (png.at(x * c.scale, y * c.scale) & 0xFFFFFF) != (uint32_t(getpixel(want, x, y)) & 0xFFFFFF);
        destroy_bitmap(want);
        EXPECT_EQ(differing, 0);
    }
    for (FONT** f : fonts) {
        if (*f) destroy_font(*f);
        *f = nullptr;
    }
}

// Each choice of layers, for the whole level and for a view, against what
// each layer puts in the picture: a tile's colour, tile 5's physics mark
// (its leftmost column only), the banana (in the whole level), and the
// character's white hitbox (its figure only: the view's readouts stay out
// of the whole picture).
TEST_F(RenderTest, LayersDrawOnlyWhatTheyName) {
    struct Case {
        const char* layers;  // "" = the option left out
        bool tiles, physics, bananas, character;
    } cases[] = {
        {"", true, true, true, true},
        {"tiles", true, false, false, false},
        {"physics", false, true, false, false},
        {"bananas,character", false, false, true, true},
        {"character,tiles,physics", true, true, false, true},
    };
    for (const Case& c : cases) {
        for (bool whole : {true, false}) {
            SCOPED_TRACE(std::string(c.layers) + (whole ? " whole" : " view"));
            const std::string args = std::string(whole ? " --whole" : " --at 0 0") +
                                     (*c.layers ? std::string(" --layers ") + c.layers : "");
            ASSERT_EQ(render("Resources/Levels/16.CDL out.png" + args), 0);
            Png png("out.png");
            ASSERT_TRUE(png.bmp);
            // Block (0, 3) shows tile 3.
            EXPECT_EQ(red_of(png.at(10, 3 * 32 + 10)) == 4, c.tiles);
            EXPECT_EQ(png.at(32 * 5, 26) != png.at(32 * 5 + 1, 26), c.physics);
            if (whole) {
                EXPECT_EQ((png.at(305, 273) & 0xFFFFFF) == (fixture_banana_colour(0) & 0xFFFFFF), c.bananas);
            }
            // The character stands at (64, 64): its hitbox's left edge.
            EXPECT_EQ((png.at(64 - 15, 64 - 20) & 0xFFFFFF) == 0xFFFFFFu, c.character);
            // The view's readouts: the speed meter's white line at the top.
            int white = 0;
            for (int x = 0; x < 256; ++x) white += (png.at(x, 13) & 0xFFFFFF) == 0xFFFFFFu;
            EXPECT_EQ(white > 100, c.character && !whole);
        }
    }
}

// A picture that cannot be drawn as asked is not written, and the status
// says so; a data file missing from the working folder is taken from the
// build's run folder.
TEST_F(RenderTest, APictureThatCannotBeDrawnIsNotWritten) {
    const auto phys = read_file("Resources/Physmaps/Phys.PNG");
    ASSERT_FALSE(phys.empty());
    write_file("Resources/Physmaps/Phys.PNG", std::vector<unsigned char>(phys.begin(), phys.begin() + 40));
    for (const char* args : {"Resources/Levels/16.CDL out.png", "Resources/Levels/16.CDL out.png --whole"}) {
        EXPECT_EQ(render(args), 1) << args;
        EXPECT_FALSE(file_exists("out.png")) << args;
        const auto err = read_file("render.err");
        const std::string text(err.begin(), err.end());
        EXPECT_NE(text.find("Phys.PNG"), std::string::npos) << text;
        EXPECT_NE(text.find("out.png was not written"), std::string::npos) << text;
    }
    ASSERT_EQ(std::remove("Resources/Physmaps/Phys.PNG"), 0);
    EXPECT_EQ(render("Resources/Levels/16.CDL out.png --whole"), 0);
    EXPECT_TRUE(file_exists("out.png"));
}

TEST_F(RenderTest, BadArgumentsAndFiles) {
    struct Case { std::string args; int status; } cases[] = {
        {"", 2},
        {"Resources/Levels/16.CDL", 2},
        {"Resources/Levels/16.CDL out.png --scale 0", 2},
        {"Resources/Levels/16.CDL out.png --at 5", 2},
        {"Resources/Levels/16.CDL out.png --at 1 2 --whole", 2},
        {"Resources/Levels/16.CDL out.png --bogus", 2},
        {"Resources/Levels/16.CDL out.png --layers", 2},
        {"Resources/Levels/16.CDL out.png --layers tiles,,bananas", 2},
        {"Resources/Levels/16.CDL out.png --layers tiles,sky", 2},
        {"Resources/Levels/99.CDL out.png", 1},
        {"Resources/Levels/16.CDL no-such-folder/out.png", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(render(c.args), c.status) << c.args;
        EXPECT_FALSE(read_file("render.err").empty()) << c.args;
    }
    EXPECT_FALSE(file_exists("out.png"));
    const auto err = read_file("render.err");
    EXPECT_NE(std::string(err.begin(), err.end()).find("could not write no-such-folder/out.png"), std::string::npos);
}

TEST_F(RenderTest, AGroupCutAtTheLevelsEndIsOneWarningLine) {
    FixtureLevel l = mosaic_level();
    l.bananas = {{false, 4, 39, 34}, {false, 4, 39, 34}};  // a 1 x 3 column from the last cell
    write_level_resources(20, {{5, {0, 0}}}, {{3, {1, 1, {1}}}, {4, {1, 3, {1, 1, 1}}}});
    write_level_file(level_path(0x16), l);
    ASSERT_EQ(render("Resources/Levels/16.CDL out.png"), 0);
    const auto err = read_file("render.err");
    const std::string text(err.begin(), err.end());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("vantor-render: warning: Resources/Levels/16.CDL: 2 banana groups reach past the end of the "
                        "level, the first placed at cell (39, 34)"),
              std::string::npos)
        << text;
}

// The status follows the notes' kind: a warning (bananas in placement mode
// 1, which are left out) is printed, and the picture is still written.
TEST_F(RenderTest, AWarningIsPrintedAndThePictureWritten) {
    FixtureLevel l = mosaic_level();
    l.bananas = {{true, 1, 0, 0}};
    write_level_file(level_path(0x16), l);
    ASSERT_EQ(render("Resources/Levels/16.CDL out.png"), 0);
    EXPECT_TRUE(file_exists("out.png"));
    const auto err = read_file("render.err");
    EXPECT_EQ(std::string(err.begin(), err.end()),
              "vantor-render: Level File Error: Banana placement mode 1 is not supported yet.\n");
}

// The banana frames and the physics images are cut once per run: a level
// entered again is drawn the same, and a changed file is seen at the next
// entry.
TEST_F(RenderTest, PicturesCutOncePerRunDrawTheSameLevel) {
    Notices notes;
    auto whole = [&] {
        std::unique_ptr<CCamera> cam(load_level(level_path(0x16), nullptr, &notes));
        std::string error;
        BITMAP* b = cam ? draw_whole_level(*cam, &error) : nullptr;
        std::vector<uint32_t> px;
        if (!b) return px;
        for (int y = 0; y < b->h; ++y)
            for (int x = 0; x < b->w; ++x) px.push_back(uint32_t(getpixel(b, x, y)));
        destroy_bitmap(b);
        return px;
    };
    ASSERT_EQ(render("Resources/Levels/16.CDL whole.png --whole"), 0);  // a run of its own
    Png fresh("whole.png");
    ASSERT_TRUE(fresh.bmp);
    const std::vector<uint32_t> first = whole(), again = whole();
    ASSERT_EQ(first.size(), size_t(320 * 288));
    EXPECT_EQ(again, first);
    int differing = 0;
    for (int y = 0; y < 288; ++y)
        for (int x = 0; x < 320; ++x) differing += (fresh.at(x, y) & 0xFFFFFF) != (first[size_t(y * 320 + x)] & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    // Without the physics picture and the first banana frame the overlay
    // and that frame are gone at once; put back, they return.
    remove("Resources/Physmaps/Phys.PNG");
    remove("Resources/Sprites/0@1928.PNG");
    notes.clear();
    const std::vector<uint32_t> without = whole();
    EXPECT_NE(without, first);
    EXPECT_EQ(notes.size(), 2u);  // the picture and the sprite set, each once
    write_physics_picture();
    write_banana_sprites();
    EXPECT_EQ(whole(), first);
}

}  // namespace
