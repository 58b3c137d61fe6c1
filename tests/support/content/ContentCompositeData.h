#pragma once
// The composite data file: the catalogue of the parts that composite models
// are made of, written from its stored format (little-endian, no padding):
//   u8 R, the number of race blocks;
//   R x 11 x 20 part lists, race block outermost, then profession 0-10, then
//   kind 0-19, each a u16 count and that many u16 composite ids;
//   records, one per composite id from 0: a u32 header, then one u32 for each
//   header bit 0-10 that is set, lowest bit first (bit b's value is field b);
//   then whatever stray bytes the test wants after the last record.
#include "support/content/Content.h"

#include <cstdint>
#include <vector>

constexpr uint32_t CONTENT_COMPOSITE_DATA_ID = 13290;  // its archive file id

// The header's bits beside the field bits (0-10): kind at 22-31, profession
// at 18-21, and the flags 0x800 (skin tinted without a mask), 0x4000 (the
// base body part stays visible), 0x20000 (development only).
uint32_t ContentCompositeHeader(uint32_t kind, uint32_t profession = 0, uint32_t flags = 0);

// One record: the header and the eleven fields (0, 5 geometry files for sex
// 0 and 1; 1-4, 6-9 their textures; 10 an item's stand-alone model). Only the
// fields whose header bit is set are written: Field sets both.
struct ContentCompositeRecord {
  uint32_t header = 0;
  uint32_t fields[11] = {};

  ContentCompositeRecord() = default;
  explicit ContentCompositeRecord(uint32_t headerWord) : header(headerWord) {}
  ContentCompositeRecord& Field(uint32_t field, uint32_t value);
};

// A part list; a list of the file that no entry names is empty, and entries
// naming the same list are joined in order (past 65,535 ids the u16 count
// word keeps only its low bits).
struct ContentCompositeList {
  uint32_t race = 0;
  uint32_t profession = 0;
  uint32_t kind = 0;
  std::vector<uint16_t> ids;
};

struct ContentCompositeFile {
  uint32_t races = 0;  // written as one byte
  std::vector<ContentCompositeList> lists;
  std::vector<ContentCompositeRecord> records;  // composite ids 0, 1, 2 ...; 0 is never used
  ContentBytes trailing;                        // stray bytes after the last record
};

ContentBytes ContentCompositeData(const ContentCompositeFile& file);
