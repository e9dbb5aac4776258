// Where the game keeps the level, banana and sprite tables that the import
// reads (file offsets of the prepared, header-less image). The archetypes'
// tables are in archetype_tables.h.
#pragma once

// Level names: an index byte per level number, then 16-bit pointers into
// the name bank.
constexpr long NAME_INDEX_TABLE = 0x38A07A;
constexpr long NAME_POINTER_TABLE = 0x38A1E2;
constexpr long NAME_BANK = 0x380000;
// The 24-bit address of each archetype's block data.
constexpr long BLOCK_DATA_POINTERS = 0x018B94;
// Level records: a 16-bit pointer per level number, relative to the base.
constexpr long LEVEL_RECORD_POINTERS = 0x3C8000;
constexpr long LEVEL_RECORD_BASE = 0x3BFFFC;
// Banana lists: an index byte per level number, then 16-bit pointers
// relative to the list table.
constexpr long BANANA_INDEX_TABLE = 0x38B41D;
constexpr long BANANA_LIST_TABLE = 0x38C0E1;
// Banana group patterns: 16-bit pointers relative to the table.
constexpr long BANANA_GROUP_TABLE = 0x38D631;
// Sprites: 32-bit pointers to each sprite's data, 16-bit pointers into the
// bank of hit boxes, and the bank of sprite palettes.
constexpr long SPRITE_PTR_TABLE = 0x3BCC9C;
constexpr long PHYSIC_PTR_TABLE = 0x3B8000;
constexpr long PHYSIC_BANK = 0x3B0000;
constexpr long PALETTE_BANK = 0x3C0000;
