// Model files become shared definitions: the definition cache, the opening
// of a model's bloated form (expanding it from the delivered form when it is
// missing) and the load that parses both halves, rebuilding the bloated
// form once when its animation half no longer parses.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Model/MdlDecompApi.h"
#include "Engine/Model/MdlInternal.h"

#include <cmath>
#include <cstddef>

// The cache links its definitions through the link of their base record.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// Never destroyed: a definition may still leave it while the program ends.
Hash<ModelDefBase>& Cache() {
  // The hash is built on the first call and reached through a pointer that nobody deletes, so it
  // exists whenever some other static object asks for it.
  static auto* cache = new Hash<ModelDefBase>(HASH_LINK_OFFSET(ModelDefBase, cacheLink));
  return *cache;
}

// The two halves of one model share a name and therefore a hash, so the kind must be compared as
// well. The name comparison has to treat case as StrHashIW does, or equal names would land in
// different chains.
ModelDefBase* Find(uint32_t kind, const wchar* name, uint32_t hash) {
  return Cache().Find(hash, [&](const ModelDefBase& def) {
    return def.kind == kind && StrCmpIW(def.name, name) == 0;
  });
}

bool InCache(const ModelDefBase* def) { return ListLinkIsLinked(&def->cacheLink.all); }

bool IsArchiveName(const wchar* name) { return FileNameToId(name) != 0; }

void LogNotOpened(const wchar* name, uint32_t error) {
  MdlDisplayName shown(name);
  LogMsg(2, "Model: file '%S' could not be opened (%u)", shown.text, error);
}

// An expanded stream that exists but is empty was dropped by a failed
// expansion; it counts as missing.
HFile OpenStream(uint32_t id, uint32_t stream, uint32_t flags, uint32_t* error) {
  HFile file = FileOpenInArchive(nullptr, id, stream, flags, error);
  // A stream opened for writing may well be empty, so the size is tested for readers alone.
  if (file && stream != MDL_STREAM_DELIVERED && !(flags & FILE_OPEN_WRITE) && FileGetSize(file) == 0) {
    // The open itself succeeded and set no useful error, so one is supplied for the log.
    HandleClose(file);
    *error = FILE_ERROR_NOT_FOUND;
    return nullptr;
  }
  return file;
}

// Expands the delivered form of `id` into its bloated and collision
// streams; false (with the file layer's error) when it cannot be opened.
bool ExpandDelivered(uint32_t id, uint32_t* error) {
  HFile delivered = FileOpenInArchive(nullptr, id, MDL_STREAM_DELIVERED, FILE_OPEN_READ, error);
  if (!delivered) return false;
  uint32_t size = 0;
  const void* data = FileLockData(delivered, &size);
  // A failed lock, or an empty delivered form, still ends in true: the result says that the
  // delivered form was opened, not that anything was written. ModelOpenBloated finds out by
  // opening the bloated stream again.
  if (data) {
    if (size) MdlDecompModel(id, size, data, nullptr);
    FileUnlockData(delivered, data);
  }
  HandleClose(delivered);
  return true;
}

// Impostors are not worth it for small or flat models.
void CheckImpostor(const ModelGeometryDef* geometry, ModelAnimationDef* animation) {
  if (!geometry->geosetCount || !(animation->flags & MODEL_ANIM_IMPOSTOR)) return;
  uint64_t reduced = 0;
  for (uint32_t i = 0; i < geometry->geosetCount; ++i)
    reduced += MdlGet(geometry->geosetRecords[i], MdlGeosetHead::indexCount3);
  const uint64_t parts = uint64_t(geometry->geosetCount) + geometry->emitterCount + geometry->clothCount +
                         geometry->lightningCount + geometry->streakCount;
  const float* p0 = animation->points[0];
  // A model is flat when the second and third values of its first point differ by less than 2. It
  // is small when its reduced index counts sum to less than 300 and it has one part. Two geosets
  // with 120 and 150 indices give 270 but count as two parts, so they keep the flag unless they
  // are flat.
  if (std::fabs(p0[1] - p0[2]) < 2.0f || (reduced < 300 && parts <= 1)) animation->flags &= ~MODEL_ANIM_IMPOSTOR;
}

// A container over the locked contents of `file`, or null (the contents
// then given back) when they are not a model file.
HRiff OpenModelData(HFile file, const wchar* name, const void** data) {
  uint32_t size = 0;
  *data = FileLockData(file, &size);
  if (!*data) return nullptr;
  const uint32_t type = RiffGetFileType(size, *data);
  // The container works on the locked bytes themselves, so it must be closed before they are
  // unlocked. ModelLoad keeps that order on both of its paths.
  HRiff riff = (type == MDL_FILE_TYPE_MODEL || type == MDL_FILE_TYPE_MODEL_IMAGE)
                   ? RiffOpen(RIFF_MODE_CALLER_BLOCK, size, *data)
                   : nullptr;
  if (!riff) {
    MdlDisplayName shown(name);
    LogMsg(2, "Model: invalid model file '%S'", shown.text);
    FileUnlockData(file, *data);
    *data = nullptr;
  }
  return riff;
}

}  // namespace

// The text points either at the caller's string or into this object's own buffer, so it must
// outlive neither. An id of 0x1a2b is shown as 0x001a2b, the width of eight including the prefix.
MdlDisplayName::MdlDisplayName(const wchar* name) : text(name), id{} {
  const uint32_t fileId = FileNameToId(name);
  if (!fileId) return;
  StrPrintfW(id, MDL_DISPLAY_ID_CHARS, u"%#08x", fileId);
  text = id;
}

const uint8_t* MdlChunk(HRiff riff, uint32_t id, uint32_t* size) {
  const void* data = RiffFindChunk(riff, id, size);
  // The chunk is released at once although its bytes are read afterwards. They stay readable while
  // the file contents are locked, so callers copy whatever they keep.
  if (data) RiffReleaseChunk(riff, id);
  return static_cast<const uint8_t*>(data);
}

// The first pass finds the terminators and counts characters, the second fills one block that
// holds the pointer table and then the text. The names "ab" and "c" count 3 + 2 = 5 characters, so
// the block takes two pointers and ten bytes. Malformed input leaves the list empty.
void MdlReadNameList(HRiff riff, uint32_t chunk, ModelNameList* list) {
  *list = ModelNameList{};
  uint32_t size = 0;
  const uint8_t* data = MdlChunk(riff, chunk, &size);
  MdlCursor r(data, data ? size : 0);
  uint32_t count = 0;
  if (!data || !r.U32(&count)) return;
  // Every string needs its terminator, so a count beyond the bytes left fails early.
  if (count > r.Left() / 2) return;
  const uint8_t* text = r.pos;
  uint64_t chars = 0;
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t c = 1;
    do {
      // Nothing has been allocated yet, so leaving here needs no cleanup.
      if (!r.U16(&c)) return;
      ++chars;
    } while (c != 0);
  }
  const size_t pointers = size_t(count) * sizeof(wchar*);
  auto* block = static_cast<uint8_t*>(MEMALLOC(pointers + size_t(chars) * sizeof(wchar), 0));
  auto** names = reinterpret_cast<const wchar**>(block);
  auto* copy = reinterpret_cast<wchar*>(block + pointers);
  std::memcpy(copy, text, size_t(chars) * sizeof(wchar));
  for (uint32_t k = 0; k < count; ++k) {
    // StrLenW stays inside the block because the first pass has seen a terminator for this string.
    names[k] = copy;
    copy += StrLenW(copy) + 1;
  }
  list->count = count;
  list->names = names;
}

void MdlLoadFailed(const ModelDefBase* def, uint32_t code) {
  MdlDisplayName shown(def->name);
  LogMsg(2, "Model: load failed on '%S' (%u)", shown.text, code);
}

void ModelDefCacheRemove(ModelDefBase* def) {
  // A definition that was never added, or has left already, is not linked, and removing it again
  // does nothing.
  if (InCache(def)) Cache().Remove(def);
}

// This looks without loading. A definition whose load failed is still cached and counts as
// existing.
bool ModelDefExists(uint32_t kind, const wchar* name) {
  return Find(kind, name, StrHashIW(name)) != nullptr;
}

// The size is the larger of twice the first value and the second. For 500 and 800 it is 1000,
// which gives about 6788; sizes under about 442 end at 3000 and sizes over about 2357 at 16000.
float ModelDefaultImpostorDistance(const float point0[3]) {
  const float size = point0[0] * 2.0f > point0[1] ? point0[0] * 2.0f : point0[1];
  const float distance = size * 5.2083335f * 1.3032253f;
  if (distance < 3000.0f) return 3000.0f;
  if (distance > 16000.0f) return 16000.0f;
  return distance;
}

HFile ModelOpenBloated(const wchar* name, uint32_t flags) {
  uint32_t error = 0;
  const uint32_t id = FileNameToId(name);
  if (!id) {
    // A name without an archive id is a plain path, which has no delivered form to fall back on.
    HFile file = FileOpen(name, flags, &error);
    if (!file && !(flags & FILE_OPEN_WRITE)) LogNotOpened(name, error);
    return file;
  }
  if (HFile file = OpenStream(id, MDL_STREAM_BLOATED_MODEL, flags, &error)) return file;
  // A writer gets neither an expansion nor a log entry, just null.
  if (flags & FILE_OPEN_WRITE) return nullptr;
  if (ExpandDelivered(id, &error)) {
    if (HFile file = OpenStream(id, MDL_STREAM_BLOATED_MODEL, flags, &error)) return file;
  }
  LogNotOpened(name, error);
  return nullptr;
}

// A null geometry or animation pointer means that half is not wanted. The halves come back without
// a reference added, and they are empty, not null, when the file cannot be used. Since they stay
// cached, a later call returns the same empty definition without trying again. The file handle is
// null when nothing had to be read.
void ModelLoad(const wchar* name, ModelGeometryDef** geometry, ModelAnimationDef** animation, HFile* fileOut) {
  EDASSERT(name);
  if (fileOut) *fileOut = nullptr;
  const uint32_t hash = StrHashIW(name);
  ModelGeometryDef* newGeometry = nullptr;
  ModelAnimationDef* newAnimation = nullptr;
  if (geometry) {
    *geometry = static_cast<ModelGeometryDef*>(Find(MODEL_DEF_GEOMETRY, name, hash));
    if (!*geometry) {
      newGeometry = *geometry = ModelGeometryDefCreate(name);
      Cache().Add(newGeometry, hash);
    }
  }
  if (animation) {
    *animation = static_cast<ModelAnimationDef*>(Find(MODEL_DEF_ANIMATION, name, hash));
    if (!*animation) {
      newAnimation = *animation = ModelAnimationDefCreate(name);
      // The definition enters the cache before it is parsed, so an animation file that names its
      // way back to it finds this entry instead of loading without end.
      Cache().Add(newAnimation, hash);
    }
  }
  if (!newGeometry && !newAnimation) return;

  HFile file = ModelOpenBloated(name, FILE_OPEN_READ);
  if (!file) return;
  const void* data = nullptr;
  HRiff riff = OpenModelData(file, name, &data);
  if (riff) {
    // The animation half goes first because its failure replaces the container; the geometry is
    // then read from whichever one is final.
    if (newAnimation && MdlLoadAnimation(newAnimation, riff) != MDL_LOAD_OK) {
      MdlDisplayName shown(name);
      LogMsg(1, "Model: rebloating '%S'", shown.text);
      HandleClose(riff);
      FileUnlockData(file, data);
      uint32_t error = 0;
      // A plain disk file has no id and is merely opened and parsed a second time.
      if (const uint32_t id = FileNameToId(name)) ExpandDelivered(id, &error);
      // The archive hands the rewritten stream to the handle opened before.
      riff = OpenModelData(file, name, &data);
      // The result is not needed: a second failure has been logged and has emptied the definition.
      if (riff) MdlLoadAnimation(newAnimation, riff);
    }
    if (riff) {
      if (newGeometry) {
        MdlLoadGeometry(newGeometry, riff);
        if (!IsArchiveName(name)) newGeometry->flags |= MODEL_GEO_DISK_FILE;
      }
      // Either half may come from the cache, but both must have been asked for.
      if (geometry && animation) CheckImpostor(*geometry, *animation);
      HandleClose(riff);
      FileUnlockData(file, data);
    }
  }
  if (newGeometry && !riff && !IsArchiveName(name)) newGeometry->flags |= MODEL_GEO_DISK_FILE;
  if (fileOut) {
    *fileOut = file;
  } else {
    HandleClose(file);
  }
}

// ---- Code tables ----------------------------------------------------------------------------

uint32_t MdlConvSortOrder(uint32_t code) {
  static constexpr uint8_t kTable[] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15};
  return code < CountOf(kTable) ? kTable[code] : 0;
}

uint32_t MdlConvTextureOperation(uint32_t code) {
  static constexpr uint8_t kTable[] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};
  return code < CountOf(kTable) ? kTable[code] : 0;
}

// Code 0x25 has low part 5 and bit 0x20. With a cube texture it becomes 4 | 0x20 = 0x24, without
// one 6 | 0x20 = 0x26. When not extended, the code is ignored, and the loaders rely on that.
uint32_t MdlConvBlit(uint32_t code, uint32_t textureRef, bool extended) {
  if (!extended) return 6;
  static constexpr uint8_t kTable[] = {6, 0, 1, 2, 3, 4, 5};
  const uint32_t low = code & 0x1F;
  uint32_t value = low < CountOf(kTable) ? kTable[low] : 6;
  if (low == 5 && !(textureRef & MDL_TEXTURE_REF_CUBE)) value = 6;
  return value | (code & 0x20);
}

uint32_t MdlConvObstacleKind(uint32_t kind) { return kind <= MDL_OBSTACLE_KIND_MAX ? kind : 0; }

bool MdlConvCoordIndex(int32_t coord) { return coord >= MDL_COORD_GENERATED_MIN; }

uint32_t MdlConvMaterialFlags(uint32_t byte) {
  uint32_t flags = 0;
  if (byte & 0x01) flags |= 0x80;
  if (byte & 0x08) flags |= 0x40;
  if (byte & 0x02) flags |= 0x20000;
  if (byte & 0x04) flags |= 0x80000;
  // The two bits together add a third flag: 0x06 gives 0x20000 | 0x80000 | 0x40000 = 0xE0000.
  if ((byte & 0x06) == 0x06) flags |= 0x40000;
  return flags;
}

// Bits 0x10 and 0x20 move down to 0x04 and 0x08 while 0x02 stays, so 0x32 becomes 0x0E.
uint32_t MdlConvTextureFlags(uint32_t byte) { return ((byte >> 2) & 0x0C) | (byte & 0x02); }

uint32_t MdlConvStageFlags(uint32_t file) {
  static constexpr uint32_t kMap[16][2] = {
      {0x0001, 0x01},   {0x0002, 0x02},   {0x0004, 0x08},     {0x0008, 0x20},
      {0x0800, 0x10},   {0x1000, 0x40},   {0x0080, 0x80},     {0x0040, 0x800},
      {0x0100, 0x100},  {0x0200, 0x200},  {0x0400, 0x400},    {0x2000, 0x4000},
      {0x4000, 0x8000}, {0x0010, 0x200000}, {0x0020, 0x40000}, {0x8000, 0x20000}};
  uint32_t f = 0;
  for (const auto& m : kMap) {
    if (file & m[0]) f |= m[1];
  }
  auto clearPair = [&f](uint32_t a, uint32_t b) {
    if ((f & a) && (f & b)) f &= ~(a | b);
  };
  // Contradicting pairs go first, because the two tests below depend on what is left. File flags
  // 0x000D map to 0x01, 0x08 and 0x20; the last two cancel out, and then 0x01 has no partner and
  // goes too. File flags 0x0005 map to 0x09 and stay.
  clearPair(0x01, 0x02);
  clearPair(0x08, 0x20);
  clearPair(0x10, 0x40);
  if (!(f & (0x01 | 0x02))) f &= ~(0x08u | 0x10 | 0x20 | 0x40);
  if (!(f & (0x08 | 0x10 | 0x20 | 0x40))) f &= ~(0x01u | 0x02);
  return f;
}
