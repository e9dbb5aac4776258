// Level player costs: one frame of the camera at scale x1 and x5 against a
// bare stretch of the game picture; entering a level of archetype 0 (586 tile
// images) against decoding the same PNG files with libpng alone, on one core
// and on four, the baseline with one thread and with as many threads as the
// entry may use; entering the smallest level; and loading hostile level
// files, whose cost beyond their tile images is bounded.
#include "../bench_table.h"
#include "base/parallel.h"
#include "base/pngfile.h"
#include "base/variables.h"
#include "level/classes.h"
#include "level/level_loader.h"
#include "level_fixture.h"
#include "platform/allegro_linux.h"
#include "platform/window_headless.h"
#include "rom/level_limits.h"

#include <allegro.h>
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

const int TILES = 586;           // archetype 0, the largest tile set
const int SMALLEST_TILES = 122;   // archetype 13, the smallest
const char* const LEVEL_FILE = "Resources/Levels/16.CDL";
const char* const SMALLEST_LEVEL = "Resources/Levels/01.CDL";
const char* const SLOW_LEVEL = "Resources/Levels/0C.CDL";
const char* const WORST_LEVEL = "Resources/Levels/02.CDL";

std::string tile_file(int archetype, int t) {
    char name[64];
    snprintf(name, sizeof name, "Resources/Tilesets/%02X/%04d.PNG", archetype, t);
    return name;
}

// Tile images with the texture of real ones: 32 x 32 pixels drawn from a
// 16-colour palette, some of them transparent.
void write_textured_tiles(int archetype, int count) {
    char folder[64];
    snprintf(folder, sizeof folder, "Resources/Tilesets/%02X", archetype);
    mkdir(folder, 0777);
    std::mt19937 rng(7 + archetype);
    for (int t = 0; t < count; ++t) {
        int palette[16];
        palette[0] = makeacol32(255, 0, 255, 0);
        for (int i = 1; i < 16; ++i) palette[i] = makeacol32(int(rng() % 32) * 8, int(rng() % 32) * 8, int(rng() % 32) * 8, 255);
        BITMAP* b = create_bitmap_ex(32, 32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) putpixel(b, x, y, palette[(x / 4 + y / 3 + int(rng() % 4)) % 16]);
        pngfile_save(tile_file(archetype, t), b);
        destroy_bitmap(b);
    }
}

// A level of `w` x `h` blocks of archetype `archetype`, every block a
// different tile and flip, and banana groups (lines of five, as the game
// places them) over the first views.
void write_bench_level(const char* path, int archetype, int tiles, int w, int h) {
    FixtureLevel l;
    l.archetype = archetype;
    l.width = w;
    l.height = h;
    l.tile_bits = 10;
    l.start_x = 100;
    l.start_y = 40;
    for (int x = 0; x < l.width; ++x)
        for (int y = 0; y < l.height; ++y) block_at(l, x, y) = {(x + y) % 4, (x * 16 + y) % tiles};
    for (int gx = 0; gx < 64; gx += 8)
        for (int gy = 0; gy < 40; gy += 8) l.bananas.push_back({false, 1 + (gx / 8 + gy / 8) % 2, 12 + gx, 5 + gy});
    write_level_file(path, l);
}

// The most a level file can ask of the loader besides tile images: the
// largest banana list allowed, every record placing a full 255 x 255 group
// at its own cell of a level just large enough to hold them whole. Its
// archetype has no tile images.
void write_worst_level() {
    FixtureLevel l;
    l.archetype = 5;
    l.width = 72;
    l.height = 72;
    l.tile_bits = 10;
    for (int i = 0; i < MAX_BANANA_RECORDS; ++i) l.bananas.push_back({false, 3, i % 32, i / 128});
    write_level_file(WORST_LEVEL, l);
}

// Copies a file of the source tree into the working folder.
void copy_in(const std::string& from, const std::string& to) {
    std::system(("cp '" + std::string(VANTOR_SOURCE_DIR) + "/" + from + "' '" + to + "'").c_str());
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
        for (int t = 1; t < TILES; ++t) pairs[t] = {t % 128 | (t & 1) << 7, (t * 3) % 128};
        make_resource_folders();
        write_textured_tiles(0, TILES);
        write_textured_tiles(13, SMALLEST_TILES);
        write_physics_picture();
        write_physmap(0, TILES, pairs);
        write_physmap(13, SMALLEST_TILES, pairs);
        write_physmap(5, 1, {});
        write_group_set({{1, {5, 1, std::vector<int>(5, 1)}},
                         {2, {1, 5, std::vector<int>(5, 1)}},
                         {3, {255, 255, std::vector<int>(255 * 255, 1)}}});
        write_banana_sprites();
        write_bench_level(LEVEL_FILE, 0, TILES, 64, 16);
        write_bench_level(SMALLEST_LEVEL, 13, SMALLEST_TILES, 16, 8);
        write_worst_level();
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
    Notices notes;
    CCamera* cam = load_level(LEVEL_FILE, nullptr, &notes);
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

// Page Up to the first drawn frame, as the level player does it: the old
// level is released, the new one loaded, its tile images read in the
// background, and drawn once.
void enter(CCamera** cam, const char* level) {
    Workspace& w = workspace();
    delete *cam;
    Notices notes;
    *cam = load_level(level, nullptr, &notes, TileLoading::IN_BACKGROUND);
    set_add_blender(255, 255, 255, 255);
    clear_to_color(w.page, 0);
    if (*cam) (*cam)->Draw(w.page);
}

// The rest of the level's tile images read, after its first frame.
void finish_entry(CCamera* cam) {
    if (cam && cam->Layer_MG0 && cam->Layer_MG0->tileset) cam->Layer_MG0->tileset->finish_loading();
}

// libpng alone decoding the archetype's tile files into 32-bit pixels, on
// `threads` threads taking the files in turn.
void decode_tiles_libpng(int threads) {
    std::atomic<int> next{0};
    auto work = [&] {
        std::vector<unsigned char> pixels;
        for (int t; (t = next.fetch_add(1)) < TILES;) {
            png_image img{};
            img.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_file(&img, tile_file(0, t).c_str())) continue;
            img.format = PNG_FORMAT_BGRA;
            pixels.resize(PNG_IMAGE_SIZE(img));
            png_image_finish_read(&img, nullptr, pixels.data(), 0, nullptr);
            benchmark::DoNotOptimize(pixels.data());
        }
    };
    std::vector<std::thread> pool;
    for (int k = 1; k < threads; ++k) pool.emplace_back(work);
    work();
    for (std::thread& th : pool) th.join();
}

// Each iteration, one after another so that all see the same machine: the
// entry (to its first frame, and until every tile image is read) and libpng
// on one thread, pinned to one core; then on four cores the entry, libpng on
// one thread and libpng on four. Every measure starts with no tile images
// being read.
void BM_EnterLevel(benchmark::State& state) {
    set_scale(5);
    CCamera* cam = nullptr;
    enter(&cam, LEVEL_FILE);  // the pictures kept for the run are cut
    finish_entry(cam);
    std::vector<BenchCost> enter1, whole1, lib1, enter4, whole4, lib1_on4, lib4;
    int cores = 0;
    unsigned threads = 0;
    for (auto _ : state) {
        bench_on_cores(1, [&] {
            enter1.push_back(bench_measure([&] { enter(&cam, LEVEL_FILE); }));
            finish_entry(cam);
            whole1.push_back(bench_measure([&] {
                enter(&cam, LEVEL_FILE);
                finish_entry(cam);
            }));
            lib1.push_back(bench_measure([&] { decode_tiles_libpng(1); }));
        });
        cores = bench_on_cores(4, [&] {
            enter4.push_back(bench_measure([&] { enter(&cam, LEVEL_FILE); }));
            finish_entry(cam);
            whole4.push_back(bench_measure([&] {
                enter(&cam, LEVEL_FILE);
                finish_entry(cam);
            }));
            lib1_on4.push_back(bench_measure([&] { decode_tiles_libpng(1); }));
            threads = parallel_worker_count();
            lib4.push_back(bench_measure([&] { decode_tiles_libpng(int(threads)); }));
        });
        state.SetIterationTime(enter4.back().wall);
    }
    delete cam;
    const BenchCost e1 = bench_median(enter1), w1 = bench_median(whole1), l1 = bench_median(lib1),
                    e4 = bench_median(enter4), w4 = bench_median(whole4), l14 = bench_median(lib1_on4),
                    l4 = bench_median(lib4);
    state.counters["cores"] = cores;
    bench_table_row("enter an archetype 0 level, pinned to 1 core", bench_ms(e1), "libpng 1 thread " + bench_ms(l1),
                    bench_ratio(e1.wall / l1.wall), "<= 1.0x");
    bench_table_row("  the same until every tile image is read", bench_ms(w1), "libpng 1 thread " + bench_ms(l1),
                    bench_ratio(w1.wall / l1.wall), "<= 1.0x");
    bench_table_row("enter an archetype 0 level, on " + std::to_string(cores) + " cores", bench_ms(e4),
                    "libpng 1 thread " + bench_ms(l14), bench_ratio(e4.wall / l14.wall), "<= 0.5x");
    bench_table_row("  the same until every tile image is read", bench_ms(w4), "libpng 1 thread " + bench_ms(l14),
                    bench_ratio(w4.wall / l14.wall), "-");
    bench_table_row("  the same, against libpng on as many threads", bench_ms(e4),
                    "libpng " + std::to_string(threads) + " threads " + bench_ms(l4),
                    bench_ratio(e4.wall / l4.wall), "-");
}
BENCHMARK(BM_EnterLevel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

void BM_EnterSmallestLevel(benchmark::State& state) {
    set_scale(5);
    CCamera* cam = nullptr;
    enter(&cam, SMALLEST_LEVEL);
    std::vector<BenchCost> costs;
    for (auto _ : state) {
        costs.push_back(bench_measure([&] { enter(&cam, SMALLEST_LEVEL); }));
        finish_entry(cam);
        state.SetIterationTime(costs.back().wall);
    }
    delete cam;
    bench_table_row("enter the smallest level (122 tiles, 16 x 8 blocks)", bench_ms(bench_median(costs)), "-", "-",
                    "< 8 ms");
}
BENCHMARK(BM_EnterSmallestLevel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

// Level files that once stalled the player, and the most a level may ask for
// within the limits; none has tile images, so the whole load is the cost
// beyond them.
void BM_HostileLevel(benchmark::State& state) {
    workspace();
    const bool slow = state.range(0) == 0;
    if (slow) {
        copy_in("tests/e2e/hostile/slow_level/0C.CDL", SLOW_LEVEL);
        copy_in("tests/e2e/hostile/slow_level/DKC1.BGS", "Resources/Banana Group Sets/slow.BGS");
    }
    // The slow level comes with its own group set file.
    const std::string groups = "Resources/Banana Group Sets/DKC1.BGS";
    if (slow) std::rename(groups.c_str(), (groups + ".bench").c_str()),
              std::rename("Resources/Banana Group Sets/slow.BGS", groups.c_str());
    std::vector<BenchCost> costs;
    bool loaded = false;
    for (auto _ : state) {
        CCamera* cam = nullptr;
        Notices notes;
        costs.push_back(bench_measure([&] { cam = load_level(slow ? SLOW_LEVEL : WORST_LEVEL, nullptr, &notes); }));
        loaded = cam != nullptr;
        delete cam;
        state.SetIterationTime(costs.back().wall);
    }
    if (slow) std::rename(groups.c_str(), "Resources/Banana Group Sets/slow.BGS"),
              std::rename((groups + ".bench").c_str(), groups.c_str());
    bench_table_row(slow ? "load the slow hostile level (102,344 banana records)"
                         : "load a level with 4096 full 255 x 255 banana groups",
                    bench_ms(bench_median(costs)) + (loaded ? ", loaded" : ", refused"), "-", "-",
                    "< 100 ms beyond tile images");
}
BENCHMARK(BM_HostileLevel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
