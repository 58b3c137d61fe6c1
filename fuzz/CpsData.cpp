// The composite data file from outside: it is walked into tables of the
// target's own and loaded from the archive as start-up loads it. Both must
// agree: a file that does not walk is deleted and leaves no tables; one that
// walks answers every part list of every race block, profession and kind
// from what the walk stored (a profession's empty list from its chapter's
// block), and every record read, every file id named, stays inside the data.
// No input may fail an assertion, crash or read out of bounds.
#include "Client/Const/ConstApi.h"
#include "AgentView/CpsDataInternal.h"
#include "support/FuzzMemArchive.h"

#include <cstdlib>

namespace {

void CpsFuzzCheck(bool ok) {
  if (!ok) abort();
}

// The list the walk stored for (kind, race, profession), with the chapter's
// block standing in for an empty one.
const uint16_t* CpsFuzzExpectedList(const CpsDataTables& tables, uint32_t kind, uint32_t race,
                                    uint32_t profession, uint32_t* count) {
  const uint32_t races = tables.parts.blocks.Count();
  const uint32_t list = profession * CPS_KIND_COUNT + kind;
  *count = 0;
  if (race >= races) return nullptr;
  const CpsPartBlock* block = &tables.parts.blocks[race];
  if (!block->counts[list]) {
    const uint32_t chapter = ConstGetProfessionChapter(profession);
    const uint32_t fallback = chapter && chapter - 1 < races ? chapter - 1 : 0;
    block = &tables.parts.blocks[fallback];
  }
  *count = block->counts[list];
  CpsFuzzCheck(block->positions[list] + uint64_t(*count) <= tables.pool.Count());
  return *count ? tables.pool.Data() + block->positions[list] : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static CpsDataTables walked;
  walked = CpsDataTables();
  const int parsed = CpsDataParse(data, uint32_t(size), CpsDataTableCallbacks(&walked));

  MemArchive& memory = FuzzMemArchive();
  memory.Add(CPS_DATA_FILE_ID, 0, std::vector<uint8_t>(data, data + size));
  const int loaded = CpsDataLoad(CPS_DATA_FILE_ID);
  CpsFuzzCheck(loaded == parsed);
  CpsFuzzCheck(memory.Has(CPS_DATA_FILE_ID, 0) == (loaded != 0));
  CpsFuzzCheck(memory.LockedData() == 0 && memory.OpenFiles() == 0);

  uint32_t recordCount = 0;
  const CompositeRecord* records = CpsDataGetRecords(&recordCount);
  if (!loaded) {
    CpsFuzzCheck(recordCount == 0);
    uint32_t count = 1;
    CpsFuzzCheck(!CpsDataGetPartList(1, 0, 0, &count) && count == 0);
    return 0;
  }
  CpsFuzzCheck(recordCount == walked.records.Count());

  const uint32_t races = size ? data[0] : 0;
  for (uint32_t race = 0; race <= races; ++race) {
    for (uint32_t profession = 0; profession <= CPS_PROFESSION_COUNT; ++profession) {
      for (uint32_t kind = 0; kind <= CPS_KIND_COUNT; ++kind) {
        uint32_t count = 0;
        const uint16_t* ids = CpsDataGetPartList(kind, race, profession, &count);
        if (kind == CPS_KIND_COUNT || profession == CPS_PROFESSION_COUNT || race == races) {
          CpsFuzzCheck(!ids && count == 0);
          continue;
        }
        uint32_t expectedCount = 0;
        const uint16_t* expected = CpsFuzzExpectedList(walked, kind, race, profession, &expectedCount);
        CpsFuzzCheck(count == expectedCount && (ids != nullptr) == (count != 0));
        for (uint32_t i = 0; i < count; ++i) {
          CpsFuzzCheck(ids[i] == expected[i]);
          const CompositeRecord* record = CpsDataGetRecord(ids[i]);
          CpsFuzzCheck(record == (ids[i] && ids[i] < recordCount ? &records[ids[i]] : nullptr));
        }
      }
    }
  }

  wchar name[FILE_NAME_CHARS];
  for (uint32_t id = 0; id < recordCount; ++id) {
    const CompositeRecord& record = records[id];
    CpsFuzzCheck(record.header == walked.records[id].header);
    for (uint32_t field = 0; field < CPS_FIELD_COUNT; ++field) {
      const uint32_t fileId = record.fields[field];
      CpsFuzzCheck(fileId == walked.records[id].fields[field]);
      if (!fileId) continue;
      CpsDataFileName(fileId, name, FILE_NAME_CHARS);
      CpsFuzzCheck(FileNameGetId(name) == fileId);
      CpsDataIsTextureField(field);
    }
  }
  return 0;
}
