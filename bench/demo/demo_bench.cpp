// Building the demo image from its sources and importing it, as ./run.sh
// does on a first start (the goal: under 3 s on one core). Run it with
// `taskset -c 0 build/bench/demo_bench`; the import's own parallel writers
// then share that one core.
#include "demo_build.h"
#include "import/import.h"
#include "fixture_import.h"
#include "platform/allegro_linux.h"
#include "platform/window_headless.h"

#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string g_dir;

void prepare() {
    if (!g_dir.empty()) return;
    char tmpl[] = "/tmp/vantor-demo-bench-XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    g_dir = tmpl;
    if (chdir(g_dir.c_str()) != 0) std::abort();
    auto* ws = new HeadlessWindowSystem();
    set_window_system(ws);
    platform_allegro_init();
    set_config_file((g_dir + "/Configuration.INI").c_str());
}

void BM_DemoBuild(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        DemoBuild demo = build_demo(VANTOR_SOURCE_DIR "/assets");
        benchmark::DoNotOptimize(demo.image.data());
    }
}
BENCHMARK(BM_DemoBuild)->Unit(benchmark::kMillisecond);

// The whole first start of the demo: build, write, import.
void BM_DemoBuildAndImport(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        std::filesystem::remove_all(g_dir + "/Resources");
        std::filesystem::create_directories(g_dir + "/Resources");
        const DemoBuild demo = build_demo(VANTOR_SOURCE_DIR "/assets");
        if (!write_demo(demo, g_dir + "/demo")) state.SkipWithError("cannot write the demo");
        if (vantor_fixture::import_answering_yes(g_dir + "/demo/VantorDemo.smc") != ImportResult::Done) state.SkipWithError("the import failed");
    }
}
BENCHMARK(BM_DemoBuildAndImport)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
