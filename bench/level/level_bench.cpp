// Level player costs: one frame of the camera at scale x1 and x5 against a
// bare stretch of the game picture, and entering a level of archetype 0
// (586 tile images) against decoding the same PNG files with libpng alone.
#include "base/variables.h"
#include "level/classes.h"
#include "level/level_loader.h"
#include "level_fixture.h"
#include "platform/allegro_linux.h"
#include "platform/window_headless.h"

#include <allegro.h>
#include <benchmark/benchmark.h>
#include <loadpng.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

const int kTiles = 586;
const char* const kLevel = "Resources/Levels/16.CDL";

// Tile images with the texture of real ones: 32 x 32 pixels drawn from a
// 16-colour palette, some of them transparent.
void write_textured_tiles() {
    mkdir("Resources/Tilesets/00", 0777);
    std::mt19937 rng(7);
    for (int t = 0; t < kTiles; ++t) {
        int palette[16];
        palette[0] = makeacol32(255, 0, 255, 0);
        for (int i = 1; i < 16; ++i) palette[i] = makeacol32(int(rng() % 32) * 8, int(rng() % 32) * 8, int(rng() % 32) * 8, 255);
        BITMAP* b = create_bitmap_ex(32, 32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) putpixel(b, x, y, palette[(x / 4 + y / 3 + int(rng() % 4)) % 16]);
        char name[64];
        snprintf(name, sizeof name, "Resources/Tilesets/00/%04d.PNG", t);
        save_png(name, b, nullptr);
        destroy_bitmap(b);
    }
}

// A level 64 x 16 blocks, every block a different tile and flip, and banana
// groups (lines of five, as the game places them) over the first views.
void write_bench_level() {
    FixtureLevel l;
    l.width = 64;
    l.height = 16;
    l.tile_bits = 10;
    l.start_x = 100;
    l.start_y = 40;
    for (int x = 0; x < l.width; ++x)
        for (int y = 0; y < l.height; ++y) block_at(l, x, y) = {(x + y) % 4, (x * 16 + y) % kTiles};
    for (int gx = 0; gx < 64; gx += 8)
        for (int gy = 0; gy < 40; gy += 8) l.bananas.push_back({false, 1 + (gx / 8 + gy / 8) % 2, 12 + gx, 5 + gy});
    write_level_file(kLevel, l);
}

struct Workspace {
    std::string dir;
    BITMAP* page = nullptr;
    Workspace() {
        platform_allegro_init();
        set_window_system(new HeadlessWindowSystem());
        char tmpl[] = "/tmp/vantor-bench-XXXXXX";
        dir = mkdtemp(tmpl);
        if (chdir(dir.c_str()) != 0) std::abort();
        std::map<int, std::pair<int, int>> pairs;
        for (int t = 1; t < kTiles; ++t) pairs[t] = {t % 128 | (t & 1) << 7, (t * 3) % 128};
        make_resource_folders();
        write_textured_tiles();
        write_physics_picture();
        write_physmap(0, kTiles, pairs);
        write_group_set({{1, {5, 1, std::vector<int>(5, 1)}}, {2, {1, 5, std::vector<int>(5, 1)}}});
        write_banana_sprites();
        write_bench_level();
        page = create_bitmap_ex(32, 1280, 1280);
        MicroFont = MicroCounterFontRed = MicroCounterFontGreen = MicroCounterFontBlue = font;
        DISPLAY_CAMERA_COORDINATES = true;
        DISPLAY_FPS_COUNTER = true;
        set_add_blender(255, 255, 255, 255);
    }
    ~Workspace() {
        destroy_bitmap(page);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
};

Workspace& workspace() {
    static Workspace w;
    return w;
}

void set_scale(int s) {
    WIN_SCREEN_MODE = 0;
    display_area_w = 256 * s;
    display_area_h = 224 * s;
    displayoffset_x = displayoffset_y = 0;
}

void BM_CameraFrame(benchmark::State& state) {
    Workspace& w = workspace();
    set_scale(int(state.range(0)));
    CCamera* cam = load_level(kLevel, nullptr);
    if (!cam) {
        state.SkipWithError("level did not load");
        return;
    }
    cam->Calculate();
    for (auto _ : state) {
        cam->Draw(w.page);
        benchmark::ClobberMemory();
    }
    delete cam;
}
BENCHMARK(BM_CameraFrame)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_BareStretch(benchmark::State& state) {
    Workspace& w = workspace();
    const int s = int(state.range(0));
    BITMAP* picture = create_bitmap_ex(32, 256, 256);
    clear_to_color(picture, makecol32(1, 2, 3));
    for (auto _ : state) {
        stretch_blit(picture, w.page, 0, 0, 256, 224, 0, 0, 256 * s, 224 * s);
        benchmark::ClobberMemory();
    }
    destroy_bitmap(picture);
}
BENCHMARK(BM_BareStretch)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

// Page Up to the first drawn frame: the old level is released, the new one
// loaded and drawn once.
void BM_EnterLevel(benchmark::State& state) {
    Workspace& w = workspace();
    set_scale(5);
    CCamera* cam = load_level(kLevel, nullptr);
    for (auto _ : state) {
        delete cam;
        cam = load_level(kLevel, nullptr);
        set_add_blender(255, 255, 255, 255);
        clear_to_color(w.page, 0);
        cam->Draw(w.page);
        benchmark::ClobberMemory();
    }
    delete cam;
}
BENCHMARK(BM_EnterLevel)->Unit(benchmark::kMillisecond);

// Decodes the tile files with libpng alone, into 32-bit pixels.
void decode_tiles_libpng(std::vector<unsigned char>& pixels) {
    for (int t = 0; t < kTiles; ++t) {
        char name[64];
        snprintf(name, sizeof name, "Resources/Tilesets/00/%04d.PNG", t);
        png_image img{};
        img.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&img, name)) continue;
        img.format = PNG_FORMAT_BGRA;
        pixels.resize(PNG_IMAGE_SIZE(img));
        png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_DecodeTilesLibpng(benchmark::State& state) {
    workspace();
    std::vector<unsigned char> pixels;
    for (auto _ : state) decode_tiles_libpng(pixels);
}
BENCHMARK(BM_DecodeTilesLibpng)->Unit(benchmark::kMillisecond);

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The ratios in one run, each iteration timing the work and its baseline
// back to back, so that the load of the machine affects both alike.
void BM_FrameRatio(benchmark::State& state) {
    Workspace& w = workspace();
    const int s = int(state.range(0));
    set_scale(s);
    CCamera* cam = load_level(kLevel, nullptr);
    BITMAP* picture = create_bitmap_ex(32, 256, 256);
    clear_to_color(picture, makecol32(1, 2, 3));
    double frame = 0, bare = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        stretch_blit(picture, w.page, 0, 0, 256, 224, 0, 0, 256 * s, 224 * s);
        bare += seconds_since(t0);
        t0 = Clock::now();
        cam->Draw(w.page);
        frame += seconds_since(t0);
    }
    state.counters["frame_us"] = frame / double(state.iterations()) * 1e6;
    state.counters["ratio"] = frame / bare;
    destroy_bitmap(picture);
    delete cam;
}
BENCHMARK(BM_FrameRatio)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_EnterLevelRatio(benchmark::State& state) {
    Workspace& w = workspace();
    set_scale(5);
    std::vector<unsigned char> pixels;
    CCamera* cam = load_level(kLevel, nullptr);
    double enter = 0, bare = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        decode_tiles_libpng(pixels);
        bare += seconds_since(t0);
        t0 = Clock::now();
        delete cam;
        cam = load_level(kLevel, nullptr);
        clear_to_color(w.page, 0);
        cam->Draw(w.page);
        enter += seconds_since(t0);
    }
    state.counters["enter_ms"] = enter / double(state.iterations()) * 1e3;
    state.counters["ratio"] = enter / bare;
    delete cam;
}
BENCHMARK(BM_EnterLevelRatio)->Unit(benchmark::kMillisecond);

// The same files through loadpng, the loader the tile set uses.
void BM_DecodeTilesLoadpng(benchmark::State& state) {
    workspace();
    for (auto _ : state) {
        for (int t = 0; t < kTiles; ++t) {
            char name[64];
            snprintf(name, sizeof name, "Resources/Tilesets/00/%04d.PNG", t);
            BITMAP* b = load_png(name, nullptr);
            benchmark::DoNotOptimize(b);
            if (b) destroy_bitmap(b);
        }
    }
}
BENCHMARK(BM_DecodeTilesLoadpng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
