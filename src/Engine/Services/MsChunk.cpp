// The map objects' sub-chunk codec. Every length from the data is compared
// with the bytes that remain (`length <= end - payload`), so a length near
// 2^32 answers false instead of forming a pointer beyond the block.
#include "Engine/Services/MsChunkApi.h"

#include "Base/rtl/AssertApi.h"

static bool ReadHeader(MapDataForm form, ByteReader* reader, uint32_t* id, uint32_t* length) {
  if (!MsChunkHasLength(form)) {
    uint32_t byte = 0;
    if (!reader->U8(&byte)) return false;
    *id = byte;
    return true;
  }
  const uint8_t* header = reader->Take(MS_CHUNK_HEADER_SIZE);
  if (!header) return false;
  *id = header[0];
  *length = ByteGetU32(header + 1);
  return true;
}

bool MsChunkRead(MapDataForm form, ByteReader* reader, uint32_t id, uint32_t* length) {
  EDASSERT(id < MS_CHUNK_ID_LIMIT);
  EDASSERTMSG(MsChunkHasLength(form) || !length, "a Stripped sub-chunk has no length");
  uint32_t found = 0, stored = 0;
  if (!ReadHeader(form, reader, &found, &stored)) return false;
  if (found != id) return false;
  if (!MsChunkHasLength(form)) return true;
  if (length) *length = stored;
  return stored <= reader->Left();
}

bool MsChunkReadAny(MapDataForm form, ByteReader* reader, uint32_t* id, uint32_t* length) {
  EDASSERT(id);
  uint32_t stored = 0;
  if (!ReadHeader(form, reader, id, &stored)) return false;
  if (!MsChunkHasLength(form)) return true;
  if (length) *length = stored;
  return stored <= reader->Left();
}

bool MsChunkSkip(MapDataForm form, ByteReader* reader) {
  EDASSERTMSG(MsChunkHasLength(form), "MsChunkSkip in the Stripped form");
  uint32_t id = 0, stored = 0;
  if (!ReadHeader(form, reader, &id, &stored)) return false;
  if (stored > reader->Left()) {
    // The stored length runs past the block: stop at its end, where every
    // later read fails as it would have.
    reader->pos = reader->end;
    return false;
  }
  reader->pos += stored;
  return true;
}

void MsChunkWriteHeader(MapDataForm form, uint32_t id, uint32_t length, uint32_t* lengthOffset, Array<uint8_t>* out) {
  EDASSERT(id < MS_CHUNK_ID_LIMIT);
  EDASSERT(out);
  const uint8_t idByte = uint8_t(id);
  if (!MsChunkHasLength(form)) {
    out->Add(idByte);
    return;
  }
  if (lengthOffset) *lengthOffset = out->Count() + 1;
  const uint8_t header[MS_CHUNK_HEADER_SIZE] = {idByte, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                                                uint8_t(length >> 24)};
  out->Append(header, MS_CHUNK_HEADER_SIZE);
}

void MsChunkPatchLength(MapDataForm form, uint32_t lengthOffset, Array<uint8_t>* out) {
  EDASSERTMSG(MsChunkHasLength(form), "MsChunkPatchLength in the Stripped form");
  EDASSERT(out && lengthOffset <= out->Count() && out->Count() - lengthOffset >= 4);
  const uint32_t length = out->Count() - lengthOffset - 4;
  uint8_t* field = out->Data() + lengthOffset;
  field[0] = uint8_t(length);
  field[1] = uint8_t(length >> 8);
  field[2] = uint8_t(length >> 16);
  field[3] = uint8_t(length >> 24);
}
