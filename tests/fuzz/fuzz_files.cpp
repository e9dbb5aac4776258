// The installed files that are checked before a library sees them: a font
// image (BMP or PNG) through the checked font loader and the font grabber
// behind it, a picture that passes the image check through the PNG module's
// loader, and a plug-in file checked as the music host checks it before
// loading (it is never loaded: that would run the file's code).
//
// Input: one byte choosing the kind (font, picture, plug-in), then the file.
#include "fuzz_support.h"

#include "base/file_checks.h"
#include "base/pngfile.h"

#include <allegro.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_start();
    if (size < 1) return 0;
    const int kind = data[0] % 3;
    if (kind == 2) {
        elf_bytes_are_complete(data + 1, size - 1);
        return 0;
    }
    // The grabber and the loader tell the format by the file's extension.
    const bool bmp = kind == 0 && size > 2 && data[1] == 'B' && data[2] == 'M';
    const char* path = bmp ? "font.bmp" : kind == 0 ? "font.png" : "picture.png";
    fuzz_write_file(path, data + 1, size - 1);
    if (kind == 0) {
        if (FONT* f = load_checked_font(path)) {
            BITMAP* line = create_bitmap_ex(32, 128, 16);
            if (line) {
                textout_ex(line, f, "Camera X: 0A.5F !~", 0, 0, makecol32(0, 0, 0), -1);
                destroy_bitmap(line);
            }
            destroy_font(f);
        }
    } else if (image_file_is_complete(path)) {
        if (BITMAP* b = pngfile_load(path)) destroy_bitmap(b);
    }
    fuzz_take_box_count();
    return 0;
}
