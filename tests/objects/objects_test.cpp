// The object list and the player character's motion and drawing.
#include "objects/objects.h"

#include "base/variables.h"
#include "frame/controls.h"
#include "support/test_support.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks the object list and the player character without a window, tick by tick and pixel by
// pixel. The motion tests go through run, which presses keys, reads the controls, calls Process
// and records a Snapshot; landing_tick and highest_row then search those records. The drawing
// tests call Draw on 32-bit bitmaps and read the pixels back. Positions count 256 units to a
// pixel, so 337 * 256 is row 337. Keys, controls and counter fonts are globals shared by all
// tests, so each test has to leave them as it found them.
class ObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        ws = install_headless();
        clear_keys();
    }
    void TearDown() override { clear_keys(); }
    static void clear_keys() {
        for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
        // The controls are what read_controls last made of the keys, so they are cleared along
        // with the key array.
        clear_controls();
    }
    HeadlessWindowSystem* ws = nullptr;
};

// --- object list -------------------------------------------------------------

struct Recorder : CObject {
    // The log is borrowed, not owned. Several recorders write to the same vector, which is what
    // makes their order visible.
    Recorder(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
    void Process() override { log->push_back("proc " + name); }
    // The sum of the offsets is logged: Draw(3, 4) gives "draw a 7", which shows that the list
    // passes its offsets on.
    void Draw(int x, int y, BITMAP*) override { log->push_back("draw " + name + " " + std::to_string(x + y)); }
    std::vector<std::string>* log;
    std::string name;
};

TEST_F(ObjectsTest, AddObjectRefusesIdsWithoutAClass) {
    ObjectList list;
    list.Objects_Proc();  // empty: nothing happens
    list.Objects_Draw(0, 0, nullptr);
    struct Case { int type; const char* ending; } cases[] = {
        {2, "Invalid ID 0x0002"}, {300, "Invalid ID 0x012C"}, {-1, "Invalid ID 0xFFFF"}};
    Notices boxes = list.AddObject(0);
    // The notices are collected in call order: ID 0 first, then 2, 300 (0x012C) and -1, which is
    // printed as its low four digits, FFFF.
    for (const Case& c : cases) append_notices(&boxes, list.AddObject(c.type));
    EXPECT_TRUE(list.olist.empty());
    EXPECT_TRUE(ws->boxes().empty());  // the refusals are returned, not shown
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text,
              "Cannot add instance of NULL object:\nNULL objects are not implemented.\n"
              "Their use is currently undetermined.\n\nReserved ID 0x0000");
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(boxes[i + 1].text, std::string("Could not add instance of object:\nAn invalid object type "
                                                 "was specified.\n\n") + cases[i].ending);
    for (const Notice& b : boxes) {
        EXPECT_EQ(b.caption, "Object Sub-Engine Error");
        EXPECT_EQ(b.style, unsigned(MB_OK | MB_ICONERROR));
        EXPECT_TRUE(b.owned);
    }
}

TEST_F(ObjectsTest, ObjectsRunInInsertionOrder) {
    ObjectList list;
    EXPECT_TRUE(list.AddObject(1).empty());
    EXPECT_TRUE(list.AddObject(1).empty());
    ASSERT_EQ(list.olist.size(), 2u);
    key[KEY_B] = 1;
    read_controls();
    // Process is called on the first character alone. The second one keeps speed 0 although the
    // pressed key is global.
    list.olist[0]->Process();  // the two characters are independent
    EXPECT_EQ(list.olist[0]->xspeed, 96);
    EXPECT_EQ(list.olist[1]->xspeed, 0);

    std::vector<std::string> log;
    // Recorders have no type ID, so they go straight into the list, behind the two characters.
    list.olist.push_back(new Recorder(&log, "a"));
    list.olist.push_back(new Recorder(&log, "b"));
    // A real bitmap is needed here, since the two characters in the list draw as well.
    BITMAP* b = create_bitmap_ex(32, 256, 256);
    list.Objects_Proc();
    list.Objects_Draw(3, 4, b);
    destroy_bitmap(b);
    EXPECT_EQ(log, (std::vector<std::string>{"proc a", "proc b", "draw a 7", "draw b 7"}));
}

// --- player character --------------------------------------------------------

struct Snapshot {
    int32_t x, y, xspeed, xvelocity, yspeed, jumpadd;
};

// Runs `n` ticks; `keys(t)` sets the keys of tick t (1-based) and returns them.
std::vector<Snapshot> run(CDonkeyKong& dk, int n, const std::function<std::vector<int>(int)>& keys) {
    std::vector<Snapshot> out;
    for (int t = 1; t <= n; ++t) {
        // An empty function means that no keys are pressed at all.
        std::vector<int> down = keys ? keys(t) : std::vector<int>{};
        for (int k : down) key[k] = 1;
        read_controls();
        dk.Process();
        // The keys are released after every tick, so a key counts only in the ticks for which
        // keys(t) names it.
        for (int k : down) key[k] = 0;
        // Recorded after Process, so s[0] is the state at the end of tick 1.
        out.push_back({dk.x, dk.y, dk.xspeed, dk.xvelocity, dk.yspeed, dk.jumpadd});
    }
    return out;
}

// First tick (1-based) after `from` at which the character stands on the floor again.
int landing_tick(const std::vector<Snapshot>& s, int from) {
    // Index `from` is tick from + 1, so the search starts just after the given tick; a landing at
    // index 34 is returned as 35. Both the row and the speed must match, and -1 means that there
    // was no landing.
    for (size_t i = size_t(from); i < s.size(); ++i)
        if (s[i].y == 337 * 256 && s[i].yspeed == 768) return int(i) + 1;
    return -1;
}
int highest_row(const std::vector<Snapshot>& s) {
    int row = 1 << 30;
    // Rows grow downwards, so the highest point is the smallest row. A row above the picture is
    // negative, such as the -20 in the jump cases.
    for (const Snapshot& v : s) row = std::min(row, v.y >> 8);
    return row;
}

TEST_F(ObjectsTest, FallsAndLandsAfter35Ticks) {
    CDonkeyKong dk;
    auto s = run(dk, 40, nullptr);
    EXPECT_EQ(landing_tick(s, 0), 35);
    EXPECT_EQ(s[34].jumpadd, 0);
    EXPECT_EQ(s[39].y, 337 * 256);  // standing lands again every tick
    EXPECT_EQ(s[39].yspeed, 768);
}

TEST_F(ObjectsTest, HorizontalEasing) {
    CDonkeyKong dk;
    auto s = run(dk, 5, [](int) { return std::vector<int>{KEY_B}; });
    std::vector<int> speed, vel;
    for (auto& v : s) speed.push_back(v.xspeed), vel.push_back(v.xvelocity);
    // Each speed is the one before plus the last recorded velocity: 96 + 84 = 180, 180 + 74 = 254.
    // The velocity is an eighth of the way left to 768, rounded up: (768 - 180) / 8 = 73.5 gives
    // 74.
    EXPECT_EQ(speed, (std::vector<int>{96, 180, 254, 319, 376}));
    EXPECT_EQ(vel, (std::vector<int>{84, 74, 65, 57, 49}));

    // Set by hand, so that slowing down starts from a round full speed.
    dk.xspeed = 768;
    s = run(dk, 3, nullptr);
    speed.clear(), vel.clear();
    for (auto& v : s) speed.push_back(v.xspeed), vel.push_back(v.xvelocity);
    EXPECT_EQ(speed, (std::vector<int>{672, 588, 514}));
    // When slowing down, the recorded velocity is the step just taken, not the next one: 768 - 96
    // = 672, then 672 - 84 = 588.
    EXPECT_EQ(vel, (std::vector<int>{-96, -84, -74}));

    // The speed always reaches its target exactly.
    s = run(dk, 200, [](int) { return std::vector<int>{KEY_X, KEY_6}; });
    EXPECT_EQ(s.back().xspeed, 0);  // held at the left side
    EXPECT_EQ(dk.xaccel, 6);
}

TEST_F(ObjectsTest, JumpTrajectories) {
    using Keys = std::function<std::vector<int>(int)>;
    const Keys hold = [](int) { return std::vector<int>{KEY_C}; };
    // The key is down in tick 1 only, for the shortest jump.
    const Keys tap = [](int t) { return t == 1 ? std::vector<int>{KEY_C} : std::vector<int>{}; };
    struct Case {
        const char* what;
        bool from_floor;
        Keys keys;
        int first_yspeed, top_row, lands_after;
    } cases[] = {
        {"held from the floor", true, hold, -1720, 253, 49},
        {"single tick from the floor", true, tap, -1720, 337 - 55, 32},
        {"held right after creation", false, hold, -1720, -20, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDonkeyKong dk;
        // The first landing comes at tick 35, so after 40 ticks the character stands on the floor.
        // Without this run it is still in the air, and the third case shows that a jump is
        // accepted there too.
        if (c.from_floor) run(dk, 40, nullptr);
        // Ticks are counted anew from here, so lands_after is measured from the key press. 120
        // ticks leave room after the slowest case, which lands at 75.
        auto s = run(dk, 120, c.keys);
        EXPECT_EQ(s[0].yspeed, c.first_yspeed);
        EXPECT_EQ(highest_row(s), c.top_row);
        EXPECT_EQ(landing_tick(s, 0), c.lands_after);
        // Still holding the key does not start a second jump.
        for (size_t i = size_t(c.lands_after); i < s.size(); ++i) ASSERT_EQ(s[i].y, 337 * 256) << i;
    }
}

TEST_F(ObjectsTest, KeyPriorityAndSideLimits) {
    CDonkeyKong dk;
    run(dk, 1, [](int) { return std::vector<int>{KEY_Z, KEY_B}; });
    // KEY_Z wins over KEY_B held with it; in the same way KEY_V wins over KEY_B below, and KEY_6
    // over KEY_3.
    EXPECT_EQ(dk.xtarget, -768);
    EXPECT_TRUE(dk.fliphoriz);
    run(dk, 1, [](int) { return std::vector<int>{KEY_V, KEY_B}; });
    EXPECT_EQ(dk.xtarget, 512);
    EXPECT_FALSE(dk.fliphoriz);
    run(dk, 1, [](int) { return std::vector<int>{KEY_3, KEY_6}; });
    EXPECT_EQ(dk.xaccel, 6);

    auto s = run(dk, 300, [](int) { return std::vector<int>{KEY_B}; });
    // From tick 151 on the character stays in pixel column 256. The shift drops the fraction, so
    // the exact limit and the zeroed speed are left to the next check, which needs them in at
    // least one tick.
    for (size_t i = 150; i < s.size(); ++i) ASSERT_EQ(s[i].x >> 8, 256) << i;
    EXPECT_TRUE(std::any_of(s.begin(), s.end(), [](const Snapshot& v) { return v.x == 256 * 256 && v.xspeed == 0; }));
    s = run(dk, 300, [](int) { return std::vector<int>{KEY_Z}; });
    EXPECT_EQ(s.back().x, 0);
    EXPECT_EQ(s.back().xspeed, 0);
}

TEST_F(ObjectsTest, DrawsHitboxMarkerAndSpeedMeter) {
    BITMAP* b = create_bitmap_ex(32, 256, 256);
    // The mask drops the top byte of the 32-bit pixel, so that colours compare as plain RRGGBB.
    auto px = [&](int x, int y) { return uint32_t(getpixel(b, x, y)) & 0xFFFFFF; };
    CDonkeyKong dk;
    dk.x = 100 * 256;
    dk.y = 120 * 256;
    dk.xtarget = 0x300;
    dk.xvelocity = -0x100;
    dk.xspeed = 0x200;
    // The left and right boxes mirror each other around the line between columns 89 and 90, where
    // the four marker pixels meet: 75 + 104 and 98 + 81 are both 179.
    struct Case { bool left; int x0, x1; } cases[] = {{false, 75, 98}, {true, 81, 104}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        // Each round starts on a clean picture. The one from the second round is also used for the
        // speed meter below.
        clear_to_color(b, 0);
        dk.fliphoriz = c.left;
        dk.Draw(10, 20, b);  // X = 90, Y = 100
        for (int x : {c.x0, c.x1})
            for (int y : {65, 98}) EXPECT_EQ(px(x, y), 0xFFFFFFu) << x << "," << y;
        EXPECT_EQ(px(89, 99), 0xFF0000u);
        EXPECT_EQ(px(90, 99), 0x00FF00u);
        EXPECT_EQ(px(89, 100), 0x0000FFu);
        EXPECT_EQ(px(90, 100), 0xFFFF00u);
    }
    // Speed meter: base line, ticks, the longer centre tick, three markers.
    for (int x : {0, 128, 255}) EXPECT_EQ(px(x, 13), 0xFFFFFFu) << x;
    for (int x : {16, 96, 144, 240}) {
        EXPECT_EQ(px(x, 16), 0xFFFFFFu) << x;
        // An ordinary tick ends at row 16; the centre tick reaches row 17.
        EXPECT_EQ(px(x, 17), 0u) << x;
    }
    EXPECT_EQ(px(128, 17), 0xFFFFFFu);
    for (int y : {17, 19}) {
        // The meter shows a sixteenth of each value around column 128: the target 0x300 lands at
        // +0x30, the velocity -0x100 at -0x10 and the speed 0x200 at +0x20.
        EXPECT_EQ(px(128 + 0x30, y), 0x7F0000u);
        EXPECT_EQ(px(128 - 0x10, y), 0xFF7F7Fu);
        EXPECT_EQ(px(128 + 0x20, y), 0xFF0000u);
    }
    destroy_bitmap(b);
}

TEST_F(ObjectsTest, DebugOverlayShowsTheTwelveValues) {
    CDonkeyKong dk;
    // Shown in two parts: 0x12345 is pixel 000123 and fraction 45.
    dk.x = 0x12345;
    dk.xspeed = -1;
    dk.xtarget = 0x300;
    dk.xvelocity = 0x20;
    dk.y = 0x15180;
    dk.yspeed = 768;
    dk.yvelocity = 0;
    // Shown as 1/64, which is two to the sixth.
    dk.xaccel = 6;
    const char* const want[12] = {
        "X:!FFFF",
        " !!    !0300",
        " !!    !    !0020",
        " !!    !    !    !000123.",
        " !!    !    !    !      !45",
        " !!    !    !    !      !  !Y:!0300",
        " !!    !    !    !      !  ! !!    !0800",
        " !!    !    !    !      !  ! !!    !    !0000",
        " !!    !    !    !      !  ! !!    !    !    !000151.",
        " !!    !    !    !      !  ! !!    !    !    !      !80",
        " !!    !    !    !      !  ! !!    !    !    !      !  !1/64",
        " !!    !    !    !      !  ! !!    !    !    !      !  !    !0008",
    };
    BITMAP* got = create_bitmap_ex(32, 256, 256);
    BITMAP* ref = create_bitmap_ex(32, 256, 256);
    // Grey paper, because the text is drawn in colour 0 and counted below by that value.
    const int paper = makecol32(200, 200, 200);
    clear_to_color(got, paper);
    clear_to_color(ref, paper);
    // All three counter fonts are set to Allegro's built-in font, so the reference can be written
    // with the same glyphs.
    MicroCounterFontRed = MicroCounterFontGreen = MicroCounterFontBlue = font;
    dk.Draw(0, 0, got);
    // The reference: the texts, then everything else of the character drawn
    // over them, as Draw orders it.
    for (const char* t : want) textout_ex(ref, font, t, 1, 7, 0, -1);
    // With null fonts Draw leaves out the readout, so the reference gets its text from the loop
    // above alone. This also puts the globals back for later tests.
    MicroCounterFontRed = MicroCounterFontGreen = MicroCounterFontBlue = nullptr;
    dk.Draw(0, 0, ref);
    int differing = 0, text_pixels = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            differing += getpixel(got, x, y) != getpixel(ref, x, y);
            text_pixels += (getpixel(got, x, y) & 0xFFFFFF) == 0;
        }
    EXPECT_EQ(differing, 0);
    // Two pictures without any text would be equal too, so some text must really be there.
    EXPECT_GT(text_pixels, 100);
    destroy_bitmap(got);
    destroy_bitmap(ref);
}

// The readout with the installed counter fonts: the twelve values stand side
// by side, each after the one before and a narrow spacer, and the last one
// ends inside the 256-pixel picture. ('!' is that spacer and draws nothing,
// so it never covers a ':' or '.'.)
TEST_F(ObjectsTest, TheReadoutFitsThePictureWithTheInstalledFonts) {
    // The environment must name the run folder before this test starts; the fonts are loaded from
    // there.
    const std::string run = std::getenv("VANTOR_RUN_DIR");
    FONT* red = load_font((run + "/Resources/MicroCounterFontRed.bmp").c_str(), nullptr, nullptr);
    FONT* green = load_font((run + "/Resources/MicroCounterFontGreen.bmp").c_str(), nullptr, nullptr);
    FONT* blue = load_font((run + "/Resources/MicroCounterFontBlue.bmp").c_str(), nullptr, nullptr);
    ASSERT_TRUE(red && green && blue);
    const struct {
        FONT* font;
        const char* text;  // as drawn for the widest values
    } texts[12] = {
        {red, "X:!FFFF"},
        {red, " !!    !FFFF"},
        {red, " !!    !    !FFFF"},
        {red, " !!    !    !    !FFFFFF."},
        {red, " !!    !    !    !      !FF"},
        {blue, " !!    !    !    !      !  !Y:!FFFF"},
        {blue, " !!    !    !    !      !  ! !!    !FFFF"},
        {blue, " !!    !    !    !      !  ! !!    !    !FFFF"},
        {blue, " !!    !    !    !      !  ! !!    !    !    !FFFFFF."},
        {blue, " !!    !    !    !      !  ! !!    !    !    !      !FF"},
        {green, " !!    !    !    !      !  ! !!    !    !    !      !  !1/64"},
        {green, " !!    !    !    !      !  ! !!    !    !    !      !  !    !0008"},
    };
    const int spacer = text_length(red, "!");
    EXPECT_GT(spacer, 0);
    EXPECT_LT(spacer, text_length(red, "0"));
    int end_before = 0;
    bool dot_before = false;  // a text ending in '.' brings its own narrow gap
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(texts[i].text);
        const std::string t = texts[i].text;
        // Everything before the first character that is neither a space nor '!' only moves the
        // value to its place.
        const std::string lead = t.substr(0, t.find_first_not_of(" !"));
        // All twelve texts are drawn from the same x, so the width of the lead is where the value
        // starts.
        const int start = text_length(texts[i].font, lead.c_str());
        if (i > 0) {
            // The end before may come from another font, as between the fifth and sixth texts, so
            // this also fails when the fonts' spaces and spacers differ in width.
            EXPECT_EQ(start, end_before + (dot_before ? 0 : spacer));
        }
        end_before = text_length(texts[i].font, t.c_str());
        dot_before = t.back() == '.';
    }
    // Drawn at x 1: the last column written is inside the picture.
    EXPECT_LE(1 + end_before, 256);

    // The spacer draws nothing; the last value is seen in its colour.
    BITMAP* b = create_bitmap_ex(32, 256, 256);
    const int paper = makecol32(200, 200, 200);
    clear_to_color(b, paper);
    // All three fonts write over the same spot, so one count covers them; a single marked pixel
    // from any of them fails the check.
    for (FONT* f : {red, green, blue}) textout_ex(b, f, "!!!!!!!!", 0, 0, 0, -1);
    int marked = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) marked += getpixel(b, x, y) != paper;
    EXPECT_EQ(marked, 0);
    CDonkeyKong dk;
    dk.xaccel = 6;
    MicroCounterFontRed = red;
    MicroCounterFontGreen = green;
    MicroCounterFontBlue = blue;
    clear_to_color(b, paper);
    // The offsets are subtracted from the position, which moves the character far outside. Its
    // marker has a green pixel of its own that could otherwise be counted below.
    dk.Draw(1000, 1000, b);  // the character itself off the picture
    // Set back to null before the fonts are destroyed, so that no global is left pointing at a
    // freed font.
    MicroCounterFontRed = MicroCounterFontGreen = MicroCounterFontBlue = nullptr;
    // The lead of the last text plus the 1 at which the readout is drawn gives the first column of
    // its value.
    const int last_start = 1 + text_length(green, " !!    !    !    !      !  ! !!    !    !    !      !  !    !");
    int green_pixels = 0;
    for (int y = 7; y < 7 + text_height(green); ++y)
        for (int x = last_start; x < 1 + end_before; ++x) {
            const int c = getpixel(b, x, y);
            // Strong green with little red: neither the grey paper nor the white and red parts of
            // the speed meter, which share these rows, are counted.
            green_pixels += getg32(c) > 200 && getr32(c) < 100;
        }
    EXPECT_GT(green_pixels, 10);
    destroy_bitmap(b);
    for (FONT* f : {red, green, blue}) destroy_font(f);
}

}  // namespace
