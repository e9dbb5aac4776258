// The whole import of a full-size fixture image (all 14 archetypes at their
// real tile counts: 4,471 tile images), against libpng writing the same
// 32x32 RGBA images at the same settings in the same run.
#include "import/import.h"

#include "platform/allegro_linux.h"
#include "platform/window_headless.h"
#include "rom_fixture.h"

#include <allegro.h>
#include <benchmark/benchmark.h>
#include <loadpng.h>
#include <png.h>
#include <zlib.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string g_dir;
double g_import_seconds = 0, g_libpng_seconds = 0;
std::vector<std::vector<uint32_t>> g_tiles;  // RGBA rows of every tile the import wrote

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
    ws->file_dialog_ok = true;
    ws->file_dialog_path = g_dir + "/game.smc";
    set_window_system(ws);
    platform_allegro_init();
    set_config_file((g_dir + "/Configuration.INI").c_str());
}

// The tiles the import wrote, read back, so the baseline encodes the same pixels.
void load_tiles() {
    if (!g_tiles.empty()) return;
    _png_screen_gamma = 0.0;
    for (int a = 0; a < 14; ++a)
        for (int n = 0;; ++n) {
            char path[64];
            snprintf(path, sizeof path, "Resources/Tilesets/%02X/%04d.PNG", a, n);
            BITMAP* b = load_png(path, nullptr);
            if (!b) break;
            std::vector<uint32_t> px;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    const int p = getpixel(b, x, y);
                    px.push_back(uint32_t(getr32(p)) | uint32_t(getg32(p)) << 8 | uint32_t(getb32(p)) << 16 |
                                 uint32_t(geta32(p)) << 24);
                }
            destroy_bitmap(b);
            g_tiles.push_back(px);
        }
}

bool write_png(const char* path, const std::vector<uint32_t>& px) {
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
    png_set_IHDR(png, info, 32, 32, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < 32; ++y) png_write_row(png, reinterpret_cast<png_const_bytep>(px.data() + 32 * y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

// Writes every tile with libpng into "baseline/", as fresh files.
double libpng_pass() {
    const auto t0 = std::chrono::steady_clock::now();
    for (size_t i = 0; i < g_tiles.size(); ++i) {
        char path[64];
        snprintf(path, sizeof path, "baseline/%04zu.PNG", i);
        unlink(path);
        if (!write_png(path, g_tiles[i])) return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Each iteration runs the whole import and then the libpng baseline, so both
// see the same machine; the reported time is the import's, the ratio is of
// the medians.
void BM_WholeImportVsLibpng(benchmark::State& state) {
    prepare();
    std::vector<double> imports, baselines;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const ImportResult r = run_rom_import();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r != ImportResult::Done) {
            state.SkipWithError("import failed");
            break;
        }
        state.SetIterationTime(t);
        imports.push_back(t);
        load_tiles();
        mkdir("baseline", 0777);
        const double b = libpng_pass();
        if (b < 0) {
            state.SkipWithError("libpng failed");
            break;
        }
        baselines.push_back(b);
    }
    g_import_seconds = median(imports);
    g_libpng_seconds = median(baselines);
    state.counters["tiles"] = static_cast<double>(g_tiles.size());
    state.counters["libpng_ms"] = g_libpng_seconds * 1000;
    if (g_libpng_seconds > 0) state.counters["ratio"] = g_import_seconds / g_libpng_seconds;
}

BENCHMARK(BM_WholeImportVsLibpng)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_import_seconds > 0 && g_libpng_seconds > 0)
        std::printf("whole import %.3f s, libpng on the same %zu tiles %.3f s (medians), ratio %.2f\n", g_import_seconds,
                    g_tiles.size(), g_libpng_seconds, g_import_seconds / g_libpng_seconds);
    if (!g_dir.empty()) {
        const std::string cmd = "rm -rf '" + g_dir + "'";
        if (std::system(cmd.c_str()) != 0) return 1;
    }
    return 0;
}
