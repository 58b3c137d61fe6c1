/*
 * Reads and writes the header in front of a path block's sub-chunks, in the packed or the expanded
 * layout. MsPathPackRead only extracts the fields, so its caller still has to apply
 * MsPathPackValid.
 */
#include "Engine/Services/MsPathPackApi.h"

bool MsPathPackRead(MapDataForm form, ByteReader* reader, MsPathPack* header) {
  const uint8_t* p = reader->Take(MsPathPackSize(form));
  if (!p) return false;
  header->magic = ByteGetU32(p);
  if (form == MapDataForm::Stripped) {
    // The one-byte version puts the stamp at offset 5 instead of 8.
    header->version = p[4];
    header->stamp = ByteGetU32(p + 5);
  } else {
    header->version = ByteGetU32(p + 4);
    header->stamp = ByteGetU32(p + 8);
  }
  return true;
}

static void PutU32(uint32_t v, Array<uint8_t>* out) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out->Append(b, 4);
}

void MsPathPackWrite(MapDataForm form, uint32_t stamp, Array<uint8_t>* out) {
  PutU32(MS_PATH_MAGIC, out);
  if (form == MapDataForm::Stripped) {
    out->Add(uint8_t(MS_PATH_VERSION));
  } else {
    PutU32(MS_PATH_VERSION, out);
  }
  PutU32(stamp, out);
}
