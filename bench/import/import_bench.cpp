// The whole import of a full-size fixture image (all 14 archetypes at their
// real tile counts: 4,471 tile images and 8 sprite images), against libpng
// alone encoding and writing the same pictures at the same settings in the
// same run. Wall time and process CPU time, on every core the process may
// use (at most 8 threads, as the import) and pinned to one core; each
// baseline runs with the thread count it is compared with. Beside them, for
// information, libpng on one core writing as the import does: new files in
// a new folder that replaces the last one.
#include "base/parallel.h"
#include "import/import.h"
#include "fixture_import.h"
#include "rom/import_ledger.h"

#include "base/pngfile.h"
#include "platform/allegro_linux.h"
#include "platform/window_headless.h"
#include "rom_fixture.h"
#include "../bench_table.h"

#include <allegro.h>
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string g_dir;

struct Picture {
    int w, h;
    std::vector<uint8_t> rgba;  // R, G, B, A bytes, row by row
};
std::vector<Picture> g_pictures;  // every PNG the import writes

void prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    char tmpl[] = "/tmp/vantor-import-bench-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    g_dir = tmpl;
    if (chdir(g_dir.c_str()) != 0) std::abort();
    vantor_fixture::write_fixture_rom("game.smc",
                                      vantor_fixture::build_fixture_rom(vantor_fixture::make_fixture_content(1)));
    auto* ws = new HeadlessWindowSystem();
    set_window_system(ws);
    platform_allegro_init();
    set_config_file((g_dir + "/Configuration.INI").c_str());
}

// The pictures the import wrote, read back, so that the baseline encodes
// the same pixels.
void load_pictures() {
    if (!g_pictures.empty()) return;
    std::vector<std::string> paths;
    for (int a = 0; a < 14; ++a)
        for (int n = 0;; ++n) {
            char path[64];
            snprintf(path, sizeof path, "Resources/Tilesets/%02X/%04d.PNG", a, n);
            if (access(path, F_OK) != 0) break;
            paths.push_back(path);
        }
    for (int s = 0x1928; s <= 0x1944; s += 4) {
        char path[64];
        snprintf(path, sizeof path, "Resources/Sprites/0@%04X.PNG", s);
        paths.push_back(path);
    }
    for (const std::string& path : paths) {
        PngPixels p;
        if (!pngfile_decode(path, p)) std::abort();
        Picture pic{p.w, p.h, {}};
        for (uint32_t c : p.px) pic.rgba.insert(pic.rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 24)});
        g_pictures.push_back(std::move(pic));
    }
}

bool write_png(const char* path, const Picture& pic) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_IHDR(png, info, png_uint_32(pic.w), png_uint_32(pic.h), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < pic.h; ++y) png_write_row(png, pic.rgba.data() + size_t(y) * size_t(pic.w) * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

// Writes every picture with libpng into "baseline/" as fresh files, on
// `threads` threads that each take the next picture.
bool libpng_pass(unsigned threads) {
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < g_pictures.size();) {
            char path[64];
            snprintf(path, sizeof path, "baseline/%04zu.PNG", i);
            unlink(path);
            if (!write_png(path, g_pictures[i])) ok = false;
        }
    };
    std::vector<std::thread> pool;
    for (unsigned k = 1; k < threads; ++k) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    return ok;
}

// The same pictures written as the import writes its files: into a folder
// made for the pass, which then takes the place of the last pass's folder,
// and that one is removed. Not a goal's baseline: it shows what the file
// system costs for new files in new folders beside the same PNG work.
bool libpng_fresh_pass() {
    if (mkdir("fresh.new", 0777) != 0) return false;
    bool ok = true;
    for (size_t i = 0; i < g_pictures.size(); ++i) {
        char path[64];
        snprintf(path, sizeof path, "fresh.new/%04zu.PNG", i);
        if (!write_png(path, g_pictures[i])) ok = false;
    }
    const bool had_old = rename("fresh", "fresh.old") == 0;
    if (rename("fresh.new", "fresh") != 0) return false;
    if (had_old) {
        for (size_t i = 0; i < g_pictures.size(); ++i) {
            char path[64];
            snprintf(path, sizeof path, "fresh.old/%04zu.PNG", i);
            unlink(path);
        }
        rmdir("fresh.old");
    }
    return ok;
}

// Runs `f` with this thread (and the threads it starts) on one core.
template <typename F>
auto on_one_core(F&& f) {
    cpu_set_t all, one;
    sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&one);
    // The last core of the set: the first one takes more of the machine's
    // interrupts.
    for (int c = CPU_SETSIZE - 1; c >= 0; --c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    sched_setaffinity(0, sizeof one, &one);
    auto r = f();
    sched_setaffinity(0, sizeof all, &all);
    return r;
}

bool import_ok() { return vantor_fixture::import_answering_yes(g_dir + "/game.smc") == ImportResult::Done; }

std::vector<BenchCost> g_import_all, g_import_one, g_libpng_one, g_libpng_all, g_libpng_pinned, g_libpng_fresh;
unsigned g_threads = 0;

// Each iteration runs, one after another so that all see the same machine:
// the import on every core, libpng on one thread and on as many threads,
// and the import and libpng pinned to one core. The reported time is the
// import's on every core.
void BM_WholeImport(benchmark::State& state) {
    prepare();
    g_threads = parallel_worker_count();
    mkdir("baseline", 0777);
    for (auto _ : state) {
        bool ok = true;
        const BenchCost all = bench_measure([&] { ok = import_ok() && ok; });
        load_pictures();
        const BenchCost one = on_one_core([&] { return bench_measure([&] { ok = import_ok() && ok; }); });
        const BenchCost lib1 = bench_measure([&] { ok = libpng_pass(1) && ok; });
        const BenchCost libn = bench_measure([&] { ok = libpng_pass(g_threads) && ok; });
        const BenchCost pinned = on_one_core([&] { return bench_measure([&] { ok = libpng_pass(1) && ok; }); });
        const BenchCost fresh = on_one_core([&] { return bench_measure([&] { ok = libpng_fresh_pass() && ok; }); });
        if (!ok) {
            state.SkipWithError("a pass failed");
            break;
        }
        state.SetIterationTime(all.wall);
        g_import_all.push_back(all);
        g_import_one.push_back(one);
        g_libpng_one.push_back(lib1);
        g_libpng_all.push_back(libn);
        g_libpng_pinned.push_back(pinned);
        g_libpng_fresh.push_back(fresh);
    }
    state.counters["threads"] = g_threads;
    state.counters["pictures"] = static_cast<double>(g_pictures.size());
}

BENCHMARK(BM_WholeImport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

void table_row(const std::string& measure, double vantor, double baseline, const std::string& goal) {
    bench_table_row(measure, bench_figure(vantor * 1e3, "ms"), bench_figure(baseline * 1e3, "ms"),
                    bench_ratio(baseline > 0 ? vantor / baseline : 0.0), goal);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!g_import_all.empty()) {
        const std::string n = std::to_string(g_threads) + (g_threads == 1 ? " thread" : " threads");
        const BenchCost all = bench_median(g_import_all), one = bench_median(g_import_one),
                        lib1 = bench_median(g_libpng_one), libn = bench_median(g_libpng_all),
                        pinned = bench_median(g_libpng_pinned), fresh = bench_median(g_libpng_fresh);
        const std::string goal_all = g_threads >= 4 ? "<= 0.50x" : "<= 0.50x on 4+ cores (not met: fewer cores)";
        table_row("import wall, " + n + " / libpng 1 thread", all.wall, lib1.wall, goal_all);
        table_row("import wall, " + n + " / libpng " + n, all.wall, libn.wall, "same threads");
        table_row("import CPU, " + n + " / libpng " + n, all.cpu, libn.cpu, "same threads");
        table_row("import wall, one core / libpng one core", one.wall, pinned.wall, "<= 1.0x");
        table_row("import CPU, one core / libpng one core", one.cpu, pinned.cpu, "same threads");
        table_row("  the same / libpng one core into a fresh folder, the last removed", one.wall, fresh.wall, "-");
    }
    if (!g_dir.empty()) {
        const std::string cmd = "rm -rf '" + g_dir + "'";
        if (std::system(cmd.c_str()) != 0) return 1;
    }
    return 0;
}
