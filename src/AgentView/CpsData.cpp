/*
 * Reads the composite data file into tables held for the whole module and answers lookups from
 * them. Loading locks the file's bytes and walks them once, passing each piece to callbacks that
 * copy it into the tables. The callbacks rely on the walk's order: the race count sizes the part
 * table before any list arrives, and a field belongs to the record added last. A composite id is
 * simply the index of its record. Pointers given out by the lookups lead into the tables, so they
 * hold only until the next load or free.
 */
#include "AgentView/CpsDataInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"

namespace {

// Filled once at start-up; every composite model reads them afterwards.
CpsDataTables s_cpsData;
// Set only after a complete parse. The lookups do not test it; they go by the tables' counts.
bool s_cpsDataLoaded = false;

// Bit 31 marks retired archive ids: no field may name one.
constexpr uint32_t kCpsDataRetiredIdBit = 0x80000000u;

CpsDataTables* CpsDataTablesOf(void* tables) {
  EDASSERTMSG(tables, "CpsData: no tables to fill");
  return static_cast<CpsDataTables*>(tables);
}

// The part blocks hold positions in the id pool, so the tables are emptied together.
void CpsDataEmpty(CpsDataTables* tables) {
  tables->parts.blocks.FreeStorage();
  tables->pool.FreeStorage();
  tables->records.FreeStorage();
}

}  // namespace

// ---- The walk ---------------------------------------------------------------------------------

int CpsDataParse(const void* bytes, uint32_t length, const CpsDataCallbacks& callbacks) {
  ByteReader in(bytes, length);
  uint32_t raceCount = 0;
  if (!in.U8(&raceCount)) return 0;
  callbacks.onRaceCount(callbacks.user, raceCount);
  for (uint32_t race = 0; race < raceCount; ++race) {
    for (uint32_t profession = 0; profession < CPS_PROFESSION_COUNT; ++profession) {
      for (uint32_t kind = 0; kind < CPS_KIND_COUNT; ++kind) {
        uint32_t count = 0;
        if (!in.U16(&count)) return 0;
        // Each list is a 16-bit count followed by that many 16-bit ids: a count of 3 takes 6 more
        // bytes. An empty list still has its count word.
        const uint8_t* ids = in.Take(size_t(count) * 2);
        if (!ids) return 0;
        callbacks.onPartList(callbacks.user, race, profession, kind, count, ids);
      }
    }
  }
  // Records have no count and run to the end of the data. One to three bytes left over are ignored
  // and the parse still succeeds.
  while (in.Left() >= 4) {
    uint32_t header = 0;
    in.U32(&header);
    callbacks.onRecord(callbacks.user, header);
    // Values follow the header in rising bit order, four bytes for each set field bit; a header
    // with only field bits 0 and 2 set is followed by 8 bytes. The loop stops at the first bit
    // outside the mask, so the mask must be an unbroken run from bit 0.
    for (uint32_t bit = 1; bit & CPS_HEADER_FIELD_MASK; bit <<= 1) {
      if (!(header & bit)) continue;
      const uint8_t* value = in.Take(4);
      if (!value) return 0;
      callbacks.onField(callbacks.user, value, bit);
    }
  }
  return 1;
}

CpsDataCallbacks CpsDataTableCallbacks(CpsDataTables* tables) {
  return CpsDataCallbacks{tables, CpsDataOnRaceCount, CpsDataOnPartList, CpsDataOnRecord, CpsDataOnField};
}

void CpsDataOnRaceCount(void* tables, uint32_t raceCount) {
  // Zeroed, so that a walk cut short leaves lists that answer none.
  Array<CpsPartBlock>& blocks = CpsDataTablesOf(tables)->parts.blocks;
  blocks = Array<CpsPartBlock>(1, ARRAY_FLAG_ZERO_FILL);
  blocks.SetCapacity(raceCount, raceCount);
}

void CpsDataOnPartList(void* tables, uint32_t race, uint32_t profession, uint32_t kind, uint32_t count,
                       const uint8_t* ids) {
  CpsDataTables* t = CpsDataTablesOf(tables);
  EDASSERTMSG(race < t->parts.blocks.Count() && profession < CPS_PROFESSION_COUNT && kind < CPS_KIND_COUNT,
              "CpsData: a part list outside the part table");
  EDASSERTMSG(count <= 0xFFFF, "CpsData: a part list longer than its count word");
  // Lists are laid end to end in one pool and found by position, as growing may move the storage.
  // With 10 ids in the pool, a list of 3 fills places 10 to 12 and stores position 10 and count 3.
  const uint32_t at = t->pool.Count();
  // Catches the 32-bit sum wrapping round.
  EDASSERTMSG(at + count >= at, "CpsData: the id pool is full");
  t->pool.GrowToCount(at + count);
  // Taken after the growth, since a pointer from before it could be stale.
  uint16_t* out = t->pool.Data() + at;
  for (uint32_t i = 0; i < count; ++i) out[i] = uint16_t(ByteGetU16(ids + 2 * i));
  CpsPartBlock& block = t->parts.blocks[race];
  block.counts[profession * CPS_KIND_COUNT + kind] = uint16_t(count);
  block.positions[profession * CPS_KIND_COUNT + kind] = at;
}

// Even a header without field bits adds a record; skipping one would shift the composite ids of
// all that follow.
void CpsDataOnRecord(void* tables, uint32_t header) {
  CompositeRecord* record = CpsDataTablesOf(tables)->records.AddNew();
  record->header = header;
}

void CpsDataOnField(void* tables, const uint8_t* value, uint32_t fieldBit) {
  CpsDataTables* t = CpsDataTablesOf(tables);
  EDASSERTMSG(t->records.Count(), "CpsData: a field before any record");
  CompositeRecord& record = t->records.Last();
  const uint32_t field = CpsDataFieldIndex(fieldBit);
  // Relies on a new record's fields starting at zero, which also stands for an empty field.
  EDASSERTMSG(!record.fields[field], "CpsData: a record's field written twice");
  const uint32_t fileId = CpsDataReadU32(value);
  // A retired id costs only this field, which stays 0 and reads as no file; the walk goes on. The
  // index logged is the record's composite id.
  if (fileId & kCpsDataRetiredIdBit) {
    LogMsg(2, "CpsDataOnField: composite %u field %u names no archive file (%08X); left empty",
           t->records.Count() - 1, field, fileId);
    return;
  }
  record.fields[field] = fileId;
}

uint32_t CpsDataReadU32(const uint8_t* value) { return ByteGetU32(value); }

// Turns a single header bit into its field index: 0x4 gives field 2. Zero or several bits at once
// match nothing and fail the assertion.
uint32_t CpsDataFieldIndex(uint32_t fieldBit) {
  for (uint32_t field = 0; field < CPS_FIELD_COUNT; ++field)
    if (fieldBit == 1u << field) return field;
  EdAssertFail("CpsData: not a field bit", __FILE__, __LINE__);
  return CPS_FIELD_COUNT - 1;
}

// ---- Loading ----------------------------------------------------------------------------------

void CpsDataFree() {
  CpsDataEmpty(&s_cpsData);
  s_cpsDataLoaded = false;
}

int CpsDataIsLoaded() { return s_cpsDataLoaded ? 1 : 0; }

int CpsDataLoad(uint32_t fileId) {
  // The old tables go first, so a failed load leaves none rather than the previous ones.
  CpsDataFree();
  uint32_t error = 0;
  HFile file = FileOpenId(fileId, FILE_OPEN_READ, &error);
  if (!file) {
    LogMsg(1, "Failed to open composite data file");
    return 0;
  }
  uint32_t size = 0;
  const void* contents = FileLockData(file, &size);
  // Contents the archive cannot read are as corrupt as contents that do not parse.
  int parsed = 0;
  if (contents) {
    parsed = CpsDataParse(contents, size, CpsDataTableCallbacks(&s_cpsData));
    // The callbacks have copied the values, so nothing points into the locked bytes any more.
    FileUnlockData(file, contents);
  }
  HandleClose(file);
  if (parsed) {
    s_cpsDataLoaded = true;
    return 1;
  }

  // A walk cut short has already filled part of the tables; drop that so no lookup sees half a
  // catalogue.
  CpsDataEmpty(&s_cpsData);
  // Delete the corrupt copy so that the next start fetches it again, and
  // write the deletion through now rather than at the next commit.
  FileArchiveDeleteId(nullptr, fileId);
  FileArchiveSetWriteThrough(nullptr, true);
  LogMsg(1, "Failed to parse composite data file (corrupt)");
  return 0;
}

// ---- Lookups ----------------------------------------------------------------------------------

const uint16_t* CpsDataGetPartList(uint32_t kind, uint32_t race, uint32_t profession, uint32_t* count) {
  EDASSERTMSG(count, "CpsDataGetPartList: no count output");
  *count = 0;
  const Array<CpsPartBlock>& blocks = s_cpsData.parts.blocks;
  // Out-of-range arguments are answered with null and a count of 0, not an assertion; this also
  // covers tables that were never loaded.
  if (kind >= CPS_KIND_COUNT || profession >= CPS_PROFESSION_COUNT || race >= blocks.Count()) return nullptr;
  const uint32_t list = profession * CPS_KIND_COUNT + kind;
  const CpsPartBlock* block = &blocks[race];
  if (!block->counts[list]) {
    // A profession without parts of its own takes its chapter's.
    const uint32_t chapter = ConstGetProfessionChapter(profession);
    // Chapters count from 1 and blocks from 0: chapter 3 takes block 2, or block 0 when there are
    // only two blocks. Chapter 0 takes block 0 as well. Profession and kind stay the same.
    uint32_t fallback = chapter ? chapter - 1 : 0;
    if (fallback >= blocks.Count()) fallback = 0;
    block = &blocks[fallback];
    if (!block->counts[list]) return nullptr;
  }
  *count = block->counts[list];
  return s_cpsData.pool.Data() + block->positions[list];
}

const CompositeRecord* CpsDataGetRecord(uint32_t compositeId) {
  // Id 0 means no composite, so the first record in the file cannot be reached here, though
  // CpsDataGetRecords includes it.
  if (compositeId == 0 || compositeId >= s_cpsData.records.Count()) {
    LogMsg(2, "CpsDataGetRecord: no composite %u", compositeId);
    return nullptr;
  }
  return &s_cpsData.records[compositeId];
}

const CompositeRecord* CpsDataGetRecords(uint32_t* count) {
  EDASSERTMSG(count, "CpsDataGetRecords: no count output");
  *count = s_cpsData.records.Count();
  return s_cpsData.records.Data();
}

void CpsDataFileName(uint32_t fileId, wchar* buffer, uint32_t size) {
  EDASSERTMSG(fileId && !(fileId & kCpsDataRetiredIdBit), "CpsDataFileName: not an archive file id");
  // The size is counted in characters, not bytes.
  EDASSERTMSG(buffer && size >= FILE_NAME_CHARS, "CpsDataFileName: the buffer is too small");
  FileIdToName(fileId, buffer);
}

// The two geometry fields and the item model are the exceptions; every other field names a
// texture.
uint32_t CpsDataIsTextureField(uint32_t field) {
  EDASSERTMSG(field < CPS_FIELD_COUNT, "CpsDataIsTextureField: no such field");
  return field != CPS_FIELD_GEOMETRY_SEX0 && field != CPS_FIELD_GEOMETRY_SEX1 && field != CPS_FIELD_ITEM_MODEL;
}
