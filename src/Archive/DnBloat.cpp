// Expanding downloaded files: the kind from the first bytes, the owning
// subsystem's expander through the table it fills, and the checks of what
// the expander gave back.
#include "Archive/DnBloatApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/RiffApi.h"

#include <cstring>

namespace {

// Sorts a downloaded file by its first bytes, passes it to the expander registered for that kind
// and checks the result. The table starts with empty slots that other subsystems fill through
// DnBloatGetExpanders, and DnBloatFile reads it afresh on each call. DnBloatKind is the one place
// where kinds are decided, so expansion and the incremental query agree.
DnBloatExpanders s_expanders = {};

// The array type admits only four-letter literals; the length test keeps the comparison inside the
// data.
bool Starts(uint32_t count, const void* data, const char (&magic)[5]) {
  return count >= 4 && memcmp(data, magic, 4) == 0;
}

}  // namespace

DnBloatExpanders* DnBloatGetExpanders() { return &s_expanders; }

uint32_t DnBloatKind(uint32_t count, const void* data) {
  if (!data) return DN_BLOAT_PLAIN;
  if (Starts(count, data, "ATEX")) return DN_BLOAT_TEXTURE;
  if (Starts(count, data, "ATTX")) return DN_BLOAT_TERRAIN_TEX;
  // The chunked file types are numbered differently from the kinds: type 2 becomes DN_BLOAT_MODEL,
  // which is 4.
  switch (RiffGetFileType(count, data)) {
    case 1: return DN_BLOAT_SERVER_MAP;
    case 2: return DN_BLOAT_MODEL;
    case 3: return DN_BLOAT_MAP_DATA;
    case 5: return DN_BLOAT_MODEL_5;
    case 8: return DN_BLOAT_RIFF_8;
    default: return DN_BLOAT_PLAIN;  // not chunked, or a type the download never expects
  }
}

void DnBloatFile(uint32_t fileId, uint32_t count, const void* data, bool* failed,
                 Array<uint8_t>* output, DnBloatContinuation* continuation) {
  EDASSERT(failed && output);
  *failed = false;
  const uint32_t kind = DnBloatKind(count, data);
  const DnBloatExpanders& x = s_expanders;
  int answer = 1;
  switch (kind) {
    case DN_BLOAT_PLAIN: {
      // Looked up again because DN_BLOAT_PLAIN no longer tells these types from unchunked data.
      uint32_t type = data ? RiffGetFileType(count, data) : 0;
      if (type == 4 || type == 6 || type == 7) LogMsg(2, "Invalid riff type %#x type %u", fileId, type);
      return;
    }
    case DN_BLOAT_RIFF_8:
      return;
    case DN_BLOAT_SERVER_MAP:
      LogMsg(2, "Server map %#x type %u", fileId, 1u);
      return;
    case DN_BLOAT_TEXTURE:
      // An empty slot leaves output untouched and failed false, which means the file is stored as
      // it came.
      if (!x.GrImageLoadAtex) return;
      answer = x.GrImageLoadAtex(count, data, output, continuation);
      break;
    case DN_BLOAT_MAP_DATA:
      if (!x.MapBloatFile) return;
      answer = x.MapBloatFile(fileId, count, data);
      break;
    case DN_BLOAT_MODEL:
    case DN_BLOAT_MODEL_5:
      if (!x.MdlDecompModel) return;
      answer = x.MdlDecompModel(fileId, count, data, continuation);
      break;
    case DN_BLOAT_TERRAIN_TEX:
      if (!x.MapBloatTerrainTexture) return;
      x.MapBloatTerrainTexture(count, data, output);
      answer = 1;
      break;
  }
  // Tested before the answer, so the answer of an unfinished slice is not taken for a refusal.
  if (continuation && *continuation) return;  // the expansion goes on at the next call
  if (!answer) {
    *failed = true;
    return;
  }
  // Empty output passes, as with the map and model expanders, which are given no output array.
  if (!output->IsEmpty() && (output->Count() < count || memcmp(output->Data(), data, count) != 0)) {
    LogMsg(2, "Bloating mismatch %#x type %u", fileId, kind);
  }
}

uint32_t DnBloatIncremental(uint32_t count, const void* data) {
  return DnBloatKind(count, data) == DN_BLOAT_MAP_DATA ? DN_BLOAT_INCREMENTAL_MAP : 0;
}
