// The PNG module on any file: decoded, and a picture that decodes is
// encoded again and decoded once more, which must give the same pixels; the
// file also goes through the loader that makes a bitmap of it.
//
// Input: the PNG file.
#include "fuzz_support.h"

#include "base/pngfile.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    fuzz_write_file("in.png", data, size);
    PngPixels first;
    if (pngfile_decode("in.png", first)) {
        if (!pngfile_encode("again.png", first.px.data(), first.w, first.h, first.w, true, PNGFILE_FASTEST)) {
            std::fprintf(stderr, "a decoded picture could not be encoded\n");
            std::abort();
        }
        PngPixels second;
        if (!pngfile_decode("again.png", second) || second.w != first.w || second.h != first.h ||
            second.px != first.px) {
            std::fprintf(stderr, "a picture changed on its way through the encoder\n");
            std::abort();
        }
    }
    if (BITMAP* b = pngfile_load("in.png")) destroy_bitmap(b);
    fuzz_take_box_count();
    return 0;
}
