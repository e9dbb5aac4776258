// vantor-demogen ASSETS OUT: builds the demo image OUT/VantorDemo.smc and its
// music OUT/Music/DKC/*.SPC from ASSETS/demo/ (and ASSETS/physics.txt).
#include "demo_build.h"

#include <cstdio>

// Builds the demo first and writes it second, so a source error thrown while building stops the
// run before write_demo is called. Exit status is 2 for a wrong argument count, 1 for a failure.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: vantor-demogen ASSETS OUT\n");
        return 2;
    }
    try {
        const DemoBuild demo = build_demo(argv[1]);
        // A false return prints nothing here, unlike a DemoSourceError.
        if (!write_demo(demo, argv[2])) return 1;
        for (const DemoTheme& t : demo.themes)
            std::printf("theme %-8s %d tiles from %d characters\n", t.name.c_str(), t.distinct_tiles, t.characters);
        for (const DemoTuneInfo& t : demo.tunes)
            std::printf("tune  %-8s \"%s\", %.0f s before it repeats\n", t.theme.c_str(), t.title.c_str(), t.loop_seconds);
    } catch (const DemoSourceError& e) {
        std::fprintf(stderr, "vantor-demogen: %s\n", e.what());
        return 1;
    }
    return 0;
}
