#pragma once
// The sub-chunk codec in which every map object keeps its block: a sequence
// of tagged sub-chunks, each an id byte and, in the Raw and Bloated forms, a
// 32-bit little-endian payload length, closed by id 255.
//
// Reading works on a ByteReader: its position is the cursor and its end the
// block's end, so an importer hands the same reader from one sub-chunk reader
// to the next and reads each payload itself. Reads allocate and copy nothing
// and never move the cursor outside [begin, end]; a length from the data is
// only compared with the bytes left, never added to a pointer unchecked.
//
// Misuse by code (an id of 256 or more, a length asked for in the Stripped
// form, a skip or a patch in the Stripped form) is a fatal assertion.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/ByteReaderApi.h"

#include <cstdint>

// The form of a block. Any value other than Raw and Bloated reads as Stripped.
enum class MapDataForm : uint32_t {
  Raw = 0,       // sub-chunks with lengths
  Stripped = 1,  // packed: ids only, each payload knows its own size
  Bloated = 2,   // expanded: sub-chunks with lengths
};

constexpr uint32_t MS_CHUNK_END = 255;           // the closing sub-chunk's id
constexpr uint32_t MS_CHUNK_HEADER_SIZE = 5;     // id and length, forms with lengths
constexpr uint32_t MS_CHUNK_ID_LIMIT = 256;

// The form of a stored value: 0 Raw, 2 Bloated, anything else Stripped.
inline MapDataForm MapDataFormFromValue(uint32_t value) {
  return value == 0 ? MapDataForm::Raw : value == 2 ? MapDataForm::Bloated : MapDataForm::Stripped;
}
inline bool MsChunkHasLength(MapDataForm form) { return form == MapDataForm::Raw || form == MapDataForm::Bloated; }

// Reads one header and checks its id. Stripped: false with the cursor kept
// when no byte is left, else the cursor one byte on and whether the id
// matched. With lengths: false with the cursor kept when fewer than 5 bytes
// are left; else the cursor at the payload, false on another id; otherwise
// the length is stored (when asked) and the answer is whether the payload
// fits in the block.
bool MsChunkRead(MapDataForm form, ByteReader* reader, uint32_t id, uint32_t* length = nullptr);

// As MsChunkRead whatever the id; *id is set whenever a header was read. In
// the Stripped form the answer is true once a byte was read and `length` is
// not touched.
bool MsChunkReadAny(MapDataForm form, ByteReader* reader, uint32_t* id, uint32_t* length = nullptr);

// Steps over one whole sub-chunk (forms with lengths only). False with the
// cursor kept when fewer than 5 bytes are left; false with the cursor at the
// block's end when the payload runs past it.
bool MsChunkSkip(MapDataForm form, ByteReader* reader);

// Appends one header. With lengths: the id and `length`, and, when
// `lengthOffset` is given, the offset of the length field for a later
// MsChunkPatchLength. Stripped: the id only.
void MsChunkWriteHeader(MapDataForm form, uint32_t id, uint32_t length, uint32_t* lengthOffset, Array<uint8_t>* out);

// Stores the number of bytes appended after the length field at
// `lengthOffset` (forms with lengths only).
void MsChunkPatchLength(MapDataForm form, uint32_t lengthOffset, Array<uint8_t>* out);
