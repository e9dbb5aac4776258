// Placeholders until the ROM import is built.
#include "import/import.h"

bool Open_DKC_ROM_File() { return false; }
void extract_all_tilesets() {}
void Run_First_Time_Import() {}
void import_reset_failures() {}
void import_note_failed_write(const std::string&) {}
int import_failed_count() { return 0; }
std::string import_first_failed() { return std::string(); }
