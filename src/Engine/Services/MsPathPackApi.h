#pragma once
// The header that opens a path block, before its sub-chunks: magic, version
// and a stamp carried over from the packed header. The expanded form keeps
// three 32-bit words; the packed form a one-byte version.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Engine/Services/MsChunkApi.h"

#include <cstdint>

constexpr uint32_t MS_PATH_MAGIC = 0xEEFE704Cu;
constexpr uint32_t MS_PATH_VERSION = 12;
constexpr uint32_t MS_PATH_STAMP_INVALID = 0xFFFFFFFFu;  // refused on reading
constexpr uint32_t MS_PATH_HEADER_BLOATED = 12;
constexpr uint32_t MS_PATH_HEADER_STRIPPED = 9;

struct MsPathPack {
  uint32_t magic;
  uint32_t version;
  uint32_t stamp;
};

// The header's size in the form (Raw reads as Bloated).
inline uint32_t MsPathPackSize(MapDataForm form) {
  return form == MapDataForm::Stripped ? MS_PATH_HEADER_STRIPPED : MS_PATH_HEADER_BLOATED;
}
// Takes the header's bytes; false, with the cursor kept, when they are not all there.
bool MsPathPackRead(MapDataForm form, ByteReader* reader, MsPathPack* header);
// Whether a header read is one this program reads: the magic, version 12 and a valid stamp.
inline bool MsPathPackValid(const MsPathPack& h) {
  return h.magic == MS_PATH_MAGIC && h.version == MS_PATH_VERSION && h.stamp != MS_PATH_STAMP_INVALID;
}
void MsPathPackWrite(MapDataForm form, uint32_t stamp, Array<uint8_t>* out);
