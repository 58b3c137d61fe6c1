// The parts of a map file read before any object: the header, the
// file-name lists of the chunk types, and how messages name the file.
#include "Engine/Map/MapFileApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"

#include <cstdio>

namespace {
// Byte offsets into the payload; size is the least a header may have, and longer payloads pass.
struct HeaderLayout {
  static constexpr size_t magic = 0, version = 4, size = 8;
};
// A name list: signature (4 bytes), version (1 byte), then the names.
struct NamesLayout {
  static constexpr size_t names = 5;
};
}  // namespace

// The text points either at the caller's string, which must then outlive this object, or into the
// object's own idText. An id of 0 means the name is shown as given. Id 0x1234 is shown as
// 0x001234, since the width of 8 counts the prefix.
MapShownName::MapShownName(const wchar* fileName) : text(fileName), idText{} {
  const uint32_t id = fileName ? FileNameGetId(fileName) : 0;
  if (!id) return;
  char narrow[16];
  const int n = std::snprintf(narrow, sizeof narrow, "%#08x", id);
  // The buffer starts zeroed and its last element is never written, so the text stays terminated.
  for (int i = 0; i < n && i < 15; ++i) idText[i] = wchar(narrow[i]);
  text = idText;
}

void MapDataLogChunk(int level, const wchar* fileName, const char* problem, const char* typeName, MapDataForm form,
                     const char* part) {
  const MapShownName shown(fileName);
  LogMsgW(level, u"Map '%s' %S chunk '%S %S %S'", shown.text, problem, typeName, MapDataFormName(form), part);
}

bool MapHeaderRead(uint32_t size, const void* data, uint32_t* version) {
  EDASSERT(version);
  // A payload refused here or by its magic leaves the version output untouched.
  if (!data || size < HeaderLayout::size) return false;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (ByteGetU32(p + HeaderLayout::magic) != MAP_HEADER_MAGIC) return false;
  *version = ByteGetU32(p + HeaderLayout::version);
  return true;
}

// The header is first in every kind's list, so a refusal here ends the load before another type is
// made. Null data, as when only a name list exists, is refused too.
bool MapHeaderImport(MapDataForm, const wchar*, int32_t, uint32_t, uint32_t size, const void* data, const wchar*,
                     MsProgress*, MapState*) {
  uint32_t version = 0;
  if (!MapHeaderRead(size, data, &version)) return false;
  if (version != MAP_HEADER_VERSION) {
    LogMsg(2, "Map incorrect header version (found %u, expected %u)", version, MAP_HEADER_VERSION);
    return false;
  }
  return true;
}

bool MapPathCheckName(const wchar* name, uint32_t* length) {
  EDASSERT(name && length);
  // Counting stops at 260, one past the limit, so an overlong name is recognised without looking
  // for its terminator. Lengths 1 and 259 pass, 0 and 260 do not.
  size_t n = 0;
  while (name[n] && n <= MAP_NAME_MAX_CHARS) ++n;
  *length = uint32_t(n);
  return n >= 1 && n <= MAP_NAME_MAX_CHARS;
}

bool MapPathRead(uint32_t size, const void* data, Array<wchar>* names) {
  EDASSERT(names);
  // Five bytes are enough: a signature and version with no names after them is a valid empty list.
  if (!data || size < NamesLayout::names) {
    LogMsg(2, "MapPath: Invalid size");
    return false;
  }
  ByteReader r(data, size);
  uint32_t signature = 0, version = 0;
  r.U32(&signature);
  r.U8(&version);
  if (signature != MAP_NAMES_SIGNATURE && signature != MAP_NAMES_SIGNATURE_ALT) {
    LogMsg(2, "MapPath: Invalid signature (expected %x, found %x)", MAP_NAMES_SIGNATURE, signature);
    return false;
  }
  if (version != MAP_NAMES_VERSION) {
    LogMsg(2, "MapPath: Invalid version (found %u, expected %u)", version, MAP_NAMES_VERSION);
    return false;
  }
  // Positions are kept as indices, not pointers, so they hold while the array grows. The first is
  // the rollback point, the second the start of the name being read.
  const uint32_t before = names->Count();
  uint32_t start = before;
  uint32_t c = 0;
  // A name without its terminator at the end is ignored with the bytes after it.
  while (r.U16(&c)) {
    names->Add(wchar(c));
    if (c) continue;
    uint32_t length = 0;
    // Two zeros in a row make an empty name, which is refused. The payload therefore carries no
    // closing empty name; MapFileReadNames adds that after a successful read.
    if (!MapPathCheckName(names->Data() + start, &length)) {
      LogMsgW(2, u"MapPath: Invalid filename '%s'", names->Data() + start);
      names->SetCount(before);
      return false;
    }
    start = names->Count();
  }
  names->SetCount(start);
  return true;
}

void MapPathWrite(const wchar* names, Array<uint8_t>* out) {
  EDASSERT(names && out);
  // The signature is written low byte first, the order in which the reader takes it back.
  const uint8_t header[NamesLayout::names] = {uint8_t(MAP_NAMES_SIGNATURE), uint8_t(MAP_NAMES_SIGNATURE >> 8),
                                             uint8_t(MAP_NAMES_SIGNATURE >> 16), uint8_t(MAP_NAMES_SIGNATURE >> 24),
                                             uint8_t(MAP_NAMES_VERSION)};
  out->Append(header, sizeof header);
  // The empty name that ends the input stops the loop and is not written, as MapPathRead would
  // refuse it. A single name "ab" gives 5 + 6 = 11 bytes.
  for (const wchar* name = names; *name;) {
    uint32_t length = 0;
    EDASSERTMSG(MapPathCheckName(name, &length), "MapPath: invalid file name");
    // Runs through index length, so the name's terminator is written as well.
    for (uint32_t i = 0; i <= length; ++i) {
      const uint8_t bytes[2] = {uint8_t(name[i]), uint8_t(name[i] >> 8)};
      out->Append(bytes, 2);
    }
    name += length + 1;
  }
}
