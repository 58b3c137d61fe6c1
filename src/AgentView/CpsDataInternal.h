#pragma once
// The composite data file: the catalogue of the parts that composite models
// are put together from. For each race block, profession and kind of part it
// lists the composite ids that may be used, and for each composite id the
// archive files that make it up. Read once at start-up into three flat tables
// (the part table, the id pool and the record table), read-only afterwards.
// Game thread only.
//
// The file, little-endian, no padding:
//   u8 R, the number of race blocks;
//   R x 11 x 20 part lists (race outermost, then profession 0-10, then kind
//   0-19), each a u16 count n and n u16 composite ids;
//   records to the end: a u32 header, then one u32 value for each of the
//   header's bits 0-10 that is set, lowest first (the value of bit b is field
//   b). Records take ids 0, 1, 2 ... in file order; 1-3 trailing bytes are
//   ignored.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"

#include <cstdint>

// The archive file of the catalogue.
constexpr uint32_t CPS_DATA_FILE_ID = 13290;

constexpr uint32_t CPS_KIND_COUNT = 20;        // kinds 0-19
constexpr uint32_t CPS_PROFESSION_COUNT = 11;  // professions 0-10
constexpr uint32_t CPS_FIELD_COUNT = 11;       // fields 0-10
constexpr uint32_t CPS_LISTS_PER_RACE = CPS_PROFESSION_COUNT * CPS_KIND_COUNT;

// Kinds of part (the header's kind bits and the part table's third index).
constexpr uint32_t CPS_KIND_SKELETON = 1;
constexpr uint32_t CPS_KIND_ALT_SKELETON = 2;     // chosen by a creation flag
constexpr uint32_t CPS_KIND_BODY_FIRST = 3;       // 3-6: the four base body parts
constexpr uint32_t CPS_KIND_BODY_LAST = 6;
constexpr uint32_t CPS_KIND_EMBLEM_FIRST = 7;     // 7-9; 9 lists a profession's emblems
constexpr uint32_t CPS_KIND_PROFESSION_EMBLEM = 9;
constexpr uint32_t CPS_KIND_FACE_SEX1 = 10;
constexpr uint32_t CPS_KIND_FACE_SEX0 = 11;
constexpr uint32_t CPS_KIND_HAIR_SEX1 = 12;
constexpr uint32_t CPS_KIND_HAIR_SEX0 = 13;
constexpr uint32_t CPS_KIND_ITEM_FIRST = 14;      // 14-19: items
constexpr uint32_t CPS_KIND_UNKNOWN = 20;         // the kind callers take for an id without a record

// The record header's bits.
constexpr uint32_t CPS_HEADER_FIELD_MASK = 0x7FF;     // bits 0-10: the fields the file supplies
constexpr uint32_t CPS_HEADER_TINT_SKIN = 0x800;      // the skin may be tinted without a skin mask
constexpr uint32_t CPS_HEADER_KEEP_BASE = 0x4000;     // the item keeps its component's base part visible
constexpr uint32_t CPS_HEADER_DEVELOPMENT = 0x20000;  // development-only part
constexpr uint32_t CPS_HEADER_PROFESSION_SHIFT = 18;  // bits 18-21: the profession an item belongs to
constexpr uint32_t CPS_HEADER_PROFESSION_MASK = 0xF;
constexpr uint32_t CPS_HEADER_KIND_SHIFT = 22;        // bits 22-31: the kind
constexpr uint32_t CPS_HEADER_KIND_MASK = 0x3FF;

inline uint32_t CpsHeaderProfession(uint32_t header) {
  return header >> CPS_HEADER_PROFESSION_SHIFT & CPS_HEADER_PROFESSION_MASK;
}
inline uint32_t CpsHeaderKind(uint32_t header) { return header >> CPS_HEADER_KIND_SHIFT & CPS_HEADER_KIND_MASK; }

// A record's fields.
constexpr uint32_t CPS_FIELD_GEOMETRY_SEX0 = 0;
constexpr uint32_t CPS_FIELD_TEXTURE_SEX0 = 1;  // 1-4: textures 0-3 for sex 0
constexpr uint32_t CPS_FIELD_GEOMETRY_SEX1 = 5;
constexpr uint32_t CPS_FIELD_TEXTURE_SEX1 = 6;  // 6-9: textures 0-3 for sex 1
constexpr uint32_t CPS_FIELD_ITEM_MODEL = 10;   // an item's stand-alone model
constexpr uint32_t CPS_TEXTURES_PER_SEX = 4;

// One composite: the header and its eleven archive file ids (0: none).
struct CompositeRecord {
  uint32_t header;
  uint32_t fields[CPS_FIELD_COUNT];
};
static_assert(sizeof(CompositeRecord) == 48);

// Per race block: for (profession p, kind k) at p x 20 + k, the number of
// composite ids and the position of the first in the id pool. Positions are
// 32 bits, so a pool past 65,535 ids reads right.
struct CpsPartBlock {
  uint16_t counts[CPS_LISTS_PER_RACE];
  uint32_t positions[CPS_LISTS_PER_RACE];
};

struct CpsPartTable {
  Array<CpsPartBlock> blocks{1};  // one per race block
};

// The three tables.
struct CpsDataTables {
  CpsPartTable parts;
  Array<uint16_t> pool{128};             // the part lists, one after the other in file order
  Array<CompositeRecord> records{5};     // indexed by composite id; record 0 is a placeholder
};

// ---- Reading ----------------------------------------------------------------------------------

// Empties the tables, then reads archive file `fileId` of the default archive
// into them. 1 on success. 0 when the file cannot be opened ("Failed to open
// composite data file" logged) or is corrupt: its entry is then deleted from
// the archive, the archive switched to immediate commit (so the deletion is on
// the disk at once) and "Failed to parse composite data file (corrupt)"
// logged; the tables stay empty either way. The next start fetches the file
// again.
int CpsDataLoad(uint32_t fileId);
// Empties the tables (what a process starts with).
void CpsDataFree();

// What the walker hands on; `user` is passed back to each.
struct CpsDataCallbacks {
  void* user;
  void (*onRaceCount)(void* user, uint32_t raceCount);
  // `ids` points at `count` little-endian u16 ids inside the data.
  void (*onPartList)(void* user, uint32_t race, uint32_t profession, uint32_t kind, uint32_t count,
                     const uint8_t* ids);
  void (*onRecord)(void* user, uint32_t header);
  // `value` points at the field's little-endian u32 inside the data; `fieldBit` is 1 << field.
  void (*onField)(void* user, const uint8_t* value, uint32_t fieldBit);
};
// Walks the file's bytes, calling back for each race count, list, record and
// field value in file order. 1 on success, 0 on any truncation (what was handed
// on before it stands).
int CpsDataParse(const void* bytes, uint32_t length, const CpsDataCallbacks& callbacks);
// The callbacks that fill `tables` (the user pointer).
CpsDataCallbacks CpsDataTableCallbacks(CpsDataTables* tables);
void CpsDataOnRaceCount(void* tables, uint32_t raceCount);
void CpsDataOnPartList(void* tables, uint32_t race, uint32_t profession, uint32_t kind, uint32_t count,
                       const uint8_t* ids);
void CpsDataOnRecord(void* tables, uint32_t header);
// A value with bit 31 set names no archive file: it is logged and left 0.
void CpsDataOnField(void* tables, const uint8_t* value, uint32_t fieldBit);
uint32_t CpsDataReadU32(const uint8_t* value);
// The field of a field bit (1, 2, 4 ... 1024): 0-10.
uint32_t CpsDataFieldIndex(uint32_t fieldBit);

// ---- Lookups (the tables read by CpsDataLoad) ------------------------------------------------

// The composite ids of `kind` for the race block and profession, and their
// number in *count. A profession whose own list is empty takes the list of
// its chapter's block (chapter - 1; 0 for chapter 0; 0 when that block does
// not exist). A race block past the table, a kind above 19 or a profession
// above 10: count 0 and null.
const uint16_t* CpsDataGetPartList(uint32_t kind, uint32_t race, uint32_t profession, uint32_t* count);
// The record of a composite id; null (logged) for id 0 or an id past the
// table: callers take it as a record of zero fields and kind 20.
const CompositeRecord* CpsDataGetRecord(uint32_t compositeId);
// Every record (record 0 included) and their number.
const CompositeRecord* CpsDataGetRecords(uint32_t* count);

// Writes the short archive name of a file id into `buffer` (`size`
// characters, at least 4). Id 0 or with bit 31 set is a programming error.
void CpsDataFileName(uint32_t fileId, wchar* buffer, uint32_t size);
// 1 for the fields that hold texture file ids (1-4 and 6-9), else 0.
uint32_t CpsDataIsTextureField(uint32_t field);
