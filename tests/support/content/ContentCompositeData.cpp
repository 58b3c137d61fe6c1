// The composite data writer: the race count, every part list in its fixed
// order, the records with their chosen fields, the stray bytes.
#include "support/content/ContentCompositeData.h"

namespace {

// Turns a ContentCompositeFile into the bytes of the composite data file. Callers build header
// words, add values through Field, and pass the whole to ContentCompositeData, which appends race
// count, part lists, records and trailing bytes in that order. Nothing stores an offset, so a list
// or record is known by its position alone.
constexpr uint32_t kCompositeDataProfessions = 11;
constexpr uint32_t kCompositeDataKinds = 20;
constexpr uint32_t kCompositeDataFields = 11;

void CompositeDataPut16(ContentBytes* out, uint32_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}

void CompositeDataPut32(ContentBytes* out, uint32_t v) {
  CompositeDataPut16(out, v & 0xFFFF);
  CompositeDataPut16(out, v >> 16);
}

// The ids of one list, every entry naming it joined in order.
std::vector<uint16_t> CompositeDataListIds(const ContentCompositeFile& file, uint32_t race, uint32_t profession,
                                           uint32_t kind) {
  std::vector<uint16_t> ids;
  for (const ContentCompositeList& list : file.lists)
    if (list.race == race && list.profession == profession && list.kind == kind)
      ids.insert(ids.end(), list.ids.begin(), list.ids.end());
  return ids;
}

}  // namespace

// Kind 9 for profession 1 gives 0x2400000 | 0x40000 = 0x2440000. Flags go in unmasked, so they can
// also set field bits.
uint32_t ContentCompositeHeader(uint32_t kind, uint32_t profession, uint32_t flags) {
  return kind << 22 | (profession & 0xF) << 18 | flags;
}

// An index past 10 is ignored: bit 11 is already a flag, and the array ends at 10. A value of 0
// still sets its bit and is written.
ContentCompositeRecord& ContentCompositeRecord::Field(uint32_t field, uint32_t value) {
  if (field < kCompositeDataFields) {
    header |= 1u << field;
    fields[field] = value;
  }
  return *this;
}

ContentBytes ContentCompositeData(const ContentCompositeFile& file) {
  ContentBytes out;
  out.push_back(uint8_t(file.races));
  // Masked like the count byte, so the blocks written match it.
  for (uint32_t race = 0; race < (file.races & 0xFF); ++race) {
    for (uint32_t profession = 0; profession < kCompositeDataProfessions; ++profession) {
      for (uint32_t kind = 0; kind < kCompositeDataKinds; ++kind) {
        const std::vector<uint16_t> ids = CompositeDataListIds(file, race, profession, kind);
        // An empty list still writes its zero count, which keeps later lists in place.
        CompositeDataPut16(&out, uint32_t(ids.size()) & 0xFFFF);
        for (uint16_t id : ids) CompositeDataPut16(&out, id);
      }
    }
  }
  for (const ContentCompositeRecord& record : file.records) {
    CompositeDataPut32(&out, record.header);
    for (uint32_t field = 0; field < kCompositeDataFields; ++field)
      if (record.header & 1u << field) CompositeDataPut32(&out, record.fields[field]);
  }
  out.insert(out.end(), file.trailing.begin(), file.trailing.end());
  return out;
}
