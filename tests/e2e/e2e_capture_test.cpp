// F12 and Shift+F12 in the demo's first level, with a home folder of the
// test's own: the PNG holds the picture shown, the GIF the frames shown while
// its red dot was in the window title.
#include "harness.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The files of `folder` ending in `ext`.
std::vector<std::string> files_in(const std::string& folder, const std::string& ext) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ext) out.push_back(e.path().string());
    return out;
}

// The game picture (256 x 224 at the bottom left of the window's capture).
e2e::Image game_picture(const e2e::Image& shot) {
    e2e::Image out;
    if (shot.w < 256 || shot.h < 224) return out;
    out.w = 256;
    out.h = 224;
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 256; ++x) out.px.push_back(shot.at(x, shot.h - 224 + y));
    return out;
}

const char* const RED_DOT = "\xF0\x9F\x94\xB4";

TEST(Capture, F12KeepsThePictureAndShiftF12AClip) {
    e2e::Xvfb x(1920, 1080);
    ASSERT_TRUE(x.ok());
    e2e::RunDir dir(false);
    ASSERT_EQ(dir.run("'" + env("VANTOR_SOURCE_DIR") + "/scripts/demo_folder.sh' '" + env("VANTOR_BUILD_DIR") + "' ."),
              0)
        << dir.read("tools.log");
    const std::string home = dir.path() + "/home";
    std::filesystem::create_directories(home);
    const std::string folder = home + "/Pictures/VANTOR";

    e2e::App app(x, dir, {"SDL_AUDIODRIVER=dummy", "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config"});
    e2e::Client c(x);
    ASSERT_TRUE(c.answer_box()) << "no refresh-rate notice";
    e2e::Win w = c.wait_main_window();
    ASSERT_TRUE(w) << dir.read("vantor.log");
    // The level's banner (a dark strip from row 22) has gone.
    const e2e::Image shown = c.wait_picture(
        w.id,
        [](const e2e::Image& s) {
            const e2e::Image p = game_picture(s);
            return !p.empty() && p.at(0, 24) != 0x101018 && p.at(255, 24) != 0x101018;
        },
        20);
    ASSERT_FALSE(game_picture(shown).empty());

    c.focus(w.id);
    c.key("F12");
    ASSERT_TRUE(e2e::wait_until([&] { return !files_in(folder, ".png").empty(); }, 10)) << "no picture in " << folder;
    const std::string png_path = files_in(folder, ".png")[0];
    EXPECT_EQ(std::filesystem::path(png_path).filename().string().rfind("VANTOR 16 ", 0), 0u) << png_path;
    e2e::Image png;
    e2e::wait_until([&] { return !(png = e2e::load_png(png_path)).empty(); }, 10);
    ASSERT_EQ(png.w, 256);
    ASSERT_EQ(png.h, 224);
    const e2e::Image after = game_picture(c.capture(w.id));
    e2e::save_png(png, e2e::shot_path("capture_f12"));
    // Only the turning bananas differ between two moments.
    EXPECT_LT(e2e::differing_pixels(png, after), 256 * 224 / 50);

    // The clip: the red dot in the title while it records.
    auto title = [&] {
        for (const e2e::Win& win : c.windows())
            if (e2e::is_main_title(win.title)) return win.title;
        return std::string();
    };
    c.key("shift+F12");
    ASSERT_TRUE(e2e::wait_until([&] { return title().find(RED_DOT) != std::string::npos; }, 10)) << title();
    // The clip grows while it records: stop it once the file holds 40 frames
    // (each frame starts with a graphics control block, 21 F9 04).
    auto frames_written = [&] {
        const auto gifs = files_in(folder, ".gif");
        if (gifs.empty()) return 0;
        std::ifstream in(gifs[0], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int n = 0;
        for (size_t at = bytes.find("\x21\xF9\x04"); at != std::string::npos; at = bytes.find("\x21\xF9\x04", at + 3)) ++n;
        return n;
    };
    ASSERT_TRUE(e2e::wait_until([&] { return frames_written() >= 40; }, 60)) << frames_written() << " frames written";
    c.key("shift+F12");
    ASSERT_TRUE(e2e::wait_until([&] { return title().find(RED_DOT) == std::string::npos; }, 10)) << title();
    // Finished in the background: a whole file.
    GifFileType* gif = nullptr;
    ASSERT_TRUE(e2e::wait_until(
        [&] {
            const auto gifs = files_in(folder, ".gif");
            if (gifs.empty()) return false;
            int err = 0;
            gif = DGifOpenFileName(gifs[0].c_str(), &err);
            if (!gif) return false;
            if (DGifSlurp(gif) == GIF_OK) return true;
            DGifCloseFile(gif, &err);
            gif = nullptr;
            return false;
        },
        20))
        << "no whole clip in " << folder;
    EXPECT_EQ(gif->SWidth, 256);
    EXPECT_EQ(gif->SHeight, 224);
    // The 40 frames waited for, and those written before the key arrived.
    EXPECT_GE(gif->ImageCount, 30);
    EXPECT_LE(gif->ImageCount, 150);
    int centiseconds = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock gcb;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
        EXPECT_GE(gcb.DelayTime, 3);
        centiseconds += gcb.DelayTime;
    }
    EXPECT_NEAR(centiseconds, gif->ImageCount * 10 / 3, 3 + gif->ImageCount / 10);
    // Its first frame is the picture shown (the palette's rounding aside).
    const SavedImage& first = gif->SavedImages[0];
    ASSERT_EQ(first.ImageDesc.Width, 256);
    ASSERT_EQ(first.ImageDesc.Height, 224);
    const ColorMapObject* map = first.ImageDesc.ColorMap ? first.ImageDesc.ColorMap : gif->SColorMap;
    ASSERT_NE(map, nullptr);
    e2e::Image frame;
    frame.w = 256;
    frame.h = 224;
    for (int i = 0; i < 256 * 224; ++i) {
        const GifColorType& col = map->Colors[first.RasterBits[i]];
        frame.px.push_back(uint32_t(col.Red) << 16 | uint32_t(col.Green) << 8 | col.Blue);
    }
    e2e::save_png(frame, e2e::shot_path("capture_clip_first_frame"));
    int far = 0;
    for (int i = 0; i < 256 * 224; ++i) far += !e2e::near(frame.px[size_t(i)], png.px[size_t(i)], 24);
    EXPECT_LT(far, 256 * 224 / 50);
    int err = 0;
    DGifCloseFile(gif, &err);

    c.hold(w.id, "Escape", 0.2);
    EXPECT_EQ(app.wait_exit(20), 0) << dir.read("vantor.log");
}

}  // namespace
