// Writer of "Resources/Banana Group Sets/DKC1.BGS": the 127 banana group
// patterns of the game, each as columns, rows and one bool per cell.
#include "level/level_files.h"

#include "base/functions.h"
#include "base/resources.h"
#include "bfar/BFAR.h"
#include "rom/import_ledger.h"
#include "rom/rom_reader.h"
#include "rom/rom_tables.h"

void save_banana_maps_file(RomReader& rom) {
    const std::string path = BANANA_GROUP_SET_FILE;
    BFAR_enable();
    const int opened = import_open_record_file(path);
    if (opened) {
        for (int g = 1; g <= 127; ++g) {
            const long r = BANANA_GROUP_TABLE + static_cast<long>(rom.u16(BANANA_GROUP_TABLE + 2 * g));
            const unsigned columns = rom.u8(r);
            const unsigned rows = rom.u8(r + 1);
            BFAR_set_int(columns, 8);
            BFAR_set_int(rows, 8);
            const unsigned n = columns * rows;
            const unsigned whole = n / 8;
            const unsigned rest = n % 8;
            // The game keeps the cells least significant bit first; the record
            // file writes most significant first, hence the reversal.
            for (unsigned i = 0; i < whole; ++i) BFAR_set_int(bitwise_rotafilp_int(rom.u8(r + 2 + i), 8), 8);
            if (rest > 0) BFAR_set_int(bitwise_rotafilp_int(rom.u8(r + 2 + whole), static_cast<int>(rest)), static_cast<int>(rest));
        }
    }
    import_finish_record_file(path, opened, ImportFileKind::BananaGroupSet);
    BFAR_disable();
}
