// The builders of a material set's materials: a stage material becomes a
// renderer material from its stage list (with an effect's stages, the
// impostors' overlay stage or the mip display's tinted textures), a binary
// material becomes its material file's material with the model's textures,
// or with those of its replacement under an effect. A material that cannot
// be built is the fallback material; none is ever null.
#include <cstring>

#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsPathApi.h"

namespace {

// The low five bits of a blit value are the slot number; bit 0x20, which the loader reads as its
// paired-texture mark, is cut off. A blit of 0x22 gives slot 2.
constexpr uint32_t kMdlTexMaterialsSlotMask = 0x1F;
constexpr uint32_t kTranslucentOrder = 11;
constexpr uint32_t kLateOrder = 15;  // shaded materials of the translucent set
constexpr uint32_t kNoEffectOperation = 3;  // a first stage that blends this way takes no effect stages
constexpr uint32_t kOverlayMaterial = 0x10;
constexpr uint32_t kMipStage = 0x10000;
constexpr uint32_t kPlainMaterial = 0x4000;  // material files while the shader mode is 0
// Binary materials and their effect entries: at most 255 texture references and values each.
constexpr uint32_t kMaxBinaryList = 256;

// The handle is duplicated because a set closes each of its materials when it is destroyed;
// handing out the shared default itself would let one set close it for the others.
HGrMaterial Fallback() { return HandleDuplicate(MdlTexDefaultMaterial(MDL_MAT_FALLBACK)); }

// A stage material's stage list from its run of the stage table.
struct StageList {
  // Entries from n on are not initialised, and the constructor leaves textures alone too: a
  // builder must fill the first n before it calls Create, since each builder finds them in its own
  // way.
  uint32_t n = 0;
  HGrTexture textures[MDL_TEX_MAX_STAGES];
  uint32_t operations[MDL_TEX_MAX_STAGES];
  uint32_t flags[MDL_TEX_MAX_STAGES];
  int32_t coords[MDL_TEX_MAX_STAGES];
  int32_t transforms[MDL_TEX_MAX_STAGES];

  StageList(const ModelGeometryDef* def, const ModelStageMaterial* m, uint32_t first) : n(m->stageCount) {
    // The count stays below the array size so that the overlay builder can append a stage at index
    // n. The sum is taken in 64 bits: a first of 0xFFFFFFFF with two stages gives 0x100000001 and
    // fails, where 32 bits would wrap to 1 and pass.
    EDASSERT(n < MDL_TEX_MAX_STAGES && uint64_t(first) + n <= def->stageCount);
    for (uint32_t s = 0; s < n; ++s) {
      operations[s] = ModelStageArray(*def, MODEL_STAGE_OPERATION)[first + s];
      flags[s] = ModelStageArray(*def, MODEL_STAGE_FLAGS)[first + s];
      // Coordinates and transforms are signed here: a stored 0xFFFFFFFF becomes -1, the coordinate
      // the overlay stage uses as well.
      coords[s] = int32_t(ModelStageArray(*def, MODEL_STAGE_COORD)[first + s]);
      transforms[s] = int32_t(ModelStageArray(*def, MODEL_STAGE_TRANSFORM)[first + s]);
    }
  }
  uint32_t Reference(const ModelGeometryDef* def, uint32_t first, uint32_t s) const {
    return ModelStageArray(*def, MODEL_STAGE_TEXTURE)[first + s];
  }
  uint32_t Blit(const ModelGeometryDef* def, uint32_t first, uint32_t s) const {
    return ModelStageArray(*def, MODEL_STAGE_BLIT)[first + s];
  }
  HGrMaterial Create(uint32_t materialFlags, uint32_t sortOrder) const {
    HGrMaterial material = MdlTexCreateMaterial(n, textures, operations, flags, coords, transforms, materialFlags,
                                                sortOrder);
    EDASSERT(material);
    return material;
  }
};

// A material without stages draws nothing the renderer could make.
HGrMaterial NoStages(const ModelGeometryDef* def) {
  MdlDisplayName shown(def->name);
  LOG_AT(2, "Model: '%S' has a material without stages", shown.text);
  return Fallback();
}

// The mip display's texture of a texture reference.
HGrTexture MipTexture(const ModelGeometryDef* def, uint32_t ref) {
  // The mip textures lie parallel to the texture names, so one index serves both. They must be
  // loaded first: while mipTextures is null, a reference resolves to the missing texture. The
  // handle is lent, not duplicated.
  const uint32_t i = ref & MDL_TEXTURE_REF_INDEX_MASK;
  HGrTexture t = i < def->textureNames.count && def->mipTextures ? def->mipTextures[i] : nullptr;
  return t ? t : MdlTexDefaultTexture(MDL_TEX_MISSING);
}

// The material file name of a binary material; null (logged) when its index
// is beyond the definition's list.
const wchar* MaterialName(const ModelGeometryDef* def, const ModelBinaryMaterial* b) {
  if (b->nameIndex < def->materialNames.count) return def->materialNames.names[b->nameIndex];
  MdlDisplayName shown(def->name);
  LOG_AT(2, "Model: '%S' names material file %u of %u", shown.text, b->nameIndex, def->materialNames.count);
  return nullptr;
}

void Values(const ModelGeometryDef* def, const ModelBinaryMaterial* b, uint32_t first, uint32_t* out) {
  // The caller's array has kMaxBinaryList entries, which the count is held below. Just the
  // transform of each value is copied.
  EDASSERT(b->valueCount < kMaxBinaryList && uint64_t(first) + b->valueCount <= def->valueCount);
  const ModelMaterialValue* values = ModelMaterialValues(*def) + first;
  for (uint32_t k = 0; k < b->valueCount; ++k) out[k] = values[k].transform;
}

// Gives a pointer into the definition's table, already moved to the material's run: with a first
// of 10, index 2 is table entry 12.
const ModelTextureRef* References(const ModelGeometryDef* def, const ModelBinaryMaterial* b, uint32_t first) {
  EDASSERT(b->textureRefCount < kMaxBinaryList && uint64_t(first) + b->textureRefCount <= def->textureRefCount);
  return ModelTextureRefs(*def) + first;
}

// A material file's material; null (logged) when its name cannot be resolved.
HGrMaterial LoadBinary(const wchar* base, const wchar* name, uint32_t textureCount, const HGrTexture* textures,
                       uint32_t valueCount, const uint32_t* values, uint32_t flags) {
  if (HGrMaterial m = MdlTexLoadMaterial(base, name, textureCount, textures, valueCount, values, flags)) return m;
  MdlDisplayName shown(name);
  LogMsg(2, "MdlTex: can't load material '%S'", shown.text);
  return nullptr;
}

// ---- Effect tables -----------------------------------------------------------------------
// The table data is checked when it loads; offsets are self-relative.

uint32_t MdlTexMaterialsRead32(const uint8_t* at) {
  // memcpy makes no demand on the field's alignment, which a read through a cast pointer would.
  // The bytes are taken in the machine's own order.
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}
// The offset counts from the field's own address and is signed: a field at byte 100 holding 24
// leads to byte 124, one holding -40 leads back to byte 60.
const uint8_t* MdlTexMaterialsFollow(const uint8_t* field) { return field + int32_t(MdlTexMaterialsRead32(field)); }

// Tested in the table's flags at byte 12. With it, materials are keyed by file id and an entry
// starts with the replacement's id; without it, they are keyed by path and an entry starts with an
// offset to a name.
constexpr uint32_t kTableById = 0x1;
constexpr uint32_t kEntryBytes = 32;
enum : uint32_t { kTextureOfTable = 1, kTextureOfModel = 2 };

// The first of `count` offsets of strings (ordered without regard to case) whose string is not below
// `path`; found only on an exact match.
bool FindPath(const uint8_t* offsets, uint32_t count, const wchar* path, uint32_t* at) {
  auto text = [offsets](uint32_t k) { return reinterpret_cast<const wchar*>(MdlTexMaterialsFollow(offsets + 4 * size_t(k))); };
  // Strings before lo are below the path, those from hi on are not. For a, c, e, g and the path e,
  // mid 2 sets hi to 2, mid 1 sets lo to 2, and the search ends at 2.
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (StrCmpIW(text(mid), path) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  *at = lo;
  // The order ignores case but the match does not, so the caller lower-cases the path first. The
  // bound is tested before the string is read, because a path above all strings leaves lo at
  // count, where there is no offset.
  return lo < count && StrCmpW(text(lo), path) == 0;
}

// What replaces a binary material under an effect key.
struct Replacement {
  // name may point at idName inside this same object, so a copy would still refer to the first
  // one's buffer. The object has to live until the material is loaded.
  const uint8_t* entry = nullptr;
  const wchar* name = nullptr;
  const wchar* base = nullptr;
  wchar idName[FILE_NAME_CHARS];
};

// The effect entry of binary material `name` of model `def` under `key`;
// false (logged) when the effect does not replace it.
bool FindReplacement(const ModelGeometryDef* def, const wchar* name, uint32_t key, const uint8_t* table,
                     Replacement* out) {
  const uint32_t effects = MdlTexMaterialsRead32(table + 16);
  const uint8_t* keys = MdlTexMaterialsFollow(table + 20);
  const uint32_t e = ModelEffectKeyPosition(keys, effects, key);
  if (e >= effects || MdlTexMaterialsRead32(keys + 4 * size_t(e)) != key) {
    LogMsg(2, "no effect found for 0x%x", key);
    return false;
  }
  // Byte 40 leads to one offset per effect, and that offset leads to the effect's entries, which
  // run parallel to the material keys. For e = 2 the offset lies 8 bytes into the list; material 3
  // then has its entry at byte 96.
  const uint8_t* entries = MdlTexMaterialsFollow(MdlTexMaterialsFollow(table + 40) + 4 * size_t(e));
  const uint32_t materials = MdlTexMaterialsRead32(table + 32);
  const uint8_t* materialKeys = MdlTexMaterialsFollow(table + 36);
  uint32_t at = 0;
  if (MdlTexMaterialsRead32(table + 12) & kTableById) {
    const uint32_t id = FileNameGetId(name);
    at = ModelEffectKeyPosition(materialKeys, materials, id);
    const uint8_t* entry = entries + kEntryBytes * size_t(at);
    // The entry is read once the bound and the key have been checked. No match counts as 0, like
    // an entry without a replacement, so the next test rejects both.
    const uint32_t replacement = at < materials && MdlTexMaterialsRead32(materialKeys + 4 * size_t(at)) == id ? MdlTexMaterialsRead32(entry) : 0;
    if (!replacement || replacement > FILE_ID_MAX) {
      LogMsg(1, "binary material 0x%x lacks effect entry for for 0x%x", id, key);
      return false;
    }
    out->entry = entry;
    FileIdToName(replacement, out->idName);
    out->name = out->idName;
    // A null base makes MdlTexLoadMaterial take the name as it is, without a folder.
    out->base = nullptr;
    return true;
  }
  // The key of a material file named by path: its path under the art folder.
  wchar path[MDL_TEX_NAME_CHARS], relative[MDL_TEX_NAME_CHARS];
  PathGetDir(path, def->name, MDL_TEX_NAME_CHARS);
  if (!PathJoin(path, path, name, MDL_TEX_NAME_CHARS) || !OsGetFullPath(path, path, MDL_TEX_NAME_CHARS) ||
      !OsPathMakeRelative(relative, OS_PATH_IS_DIR, ArtRootFolder, 0, path, MDL_TEX_NAME_CHARS) ||
      StrLenW(relative) < 2) {
    MdlDisplayName shown(def->name);
    LogMsgW(1, u"unable to create effect key for model %s", shown.text);
    return false;
  }
  StrLowerW(relative, MDL_TEX_NAME_CHARS);
  const wchar* key16 = relative + 2;  // without the leading ".\"
  const bool found = FindPath(materialKeys, materials, key16, &at);
  const uint8_t* entry = entries + kEntryBytes * size_t(at);
  // at can equal the number of materials when nothing was found, so the entry is followed only on
  // a match.
  const wchar* replacement = found ? reinterpret_cast<const wchar*>(MdlTexMaterialsFollow(entry)) : nullptr;
  if (!replacement || !replacement[0]) {
    LogMsgW(1, u"binary material '%s' lacks effect entry for 0x%x", key16, key);
    return false;
  }
  out->entry = entry;
  out->name = replacement;
  // The replacement's path counts from the art folder, no longer from the model's own.
  out->base = ArtRootFolder;
  return true;
}

// The replacement's textures: the table's own, or the binary material's by
// position in its references; false (logged) for any other kind.
bool ReplacementTextures(const ModelGeometryDef* def, const ModelEffectTable* table, const ModelBinaryMaterial* b,
                         const ModelTextureRef* refs, const HGrTexture* slots, uint32_t key, const uint8_t* entry,
                         uint32_t* count, HGrTexture* textures) {
  const uint32_t n = MdlTexMaterialsRead32(entry + 4);
  const uint8_t* kinds = MdlTexMaterialsFollow(entry + 8);
  const uint8_t* indices = MdlTexMaterialsFollow(entry + 12);
  // The count comes from the table, so it is held below the size of the caller's array before a
  // texture is written. The first bad kind or index ends the loop.
  bool ok = n < kMaxBinaryList;
  for (uint32_t k = 0; ok && k < n; ++k) {
    const uint32_t kind = MdlTexMaterialsRead32(kinds + 4 * size_t(k)), index = MdlTexMaterialsRead32(indices + 4 * size_t(k));
    if (kind == kTextureOfTable && index < table->textureCount) {
      // An entry whose file could not be named draws as a missing texture does.
      textures[k] = table->textures[index] ? table->textures[index] : MdlTexDefaultTexture(MDL_TEX_MISSING);
    } else if (kind == kTextureOfModel && index < b->textureRefCount) {
      // The index counts within this material's references, as refs already points at its run. The
      // choice is the same as without an effect, so an instance's slot texture shows on the
      // replacement too.
      textures[k] = ModelStageTexture(refs[index].texture, refs[index].blit, def->fileTextures,
                                      def->textureNames.count, slots);
    } else {
      ok = false;
    }
  }
  if (!ok) LogMsg(2, "no effect found for 0x%x", key);
  *count = n;
  return ok;
}

}  // namespace

// The order of choice is fixed: an index beyond the names gives the missing texture even if the
// slot is filled; then comes the instance's slot texture, then the definition's file texture, then
// the missing one. The handle is lent, so the caller must not close it.
HGrTexture ModelStageTexture(uint32_t textureRef, uint32_t blit, const HGrTexture* fileTextures, uint32_t fileCount,
                             const HGrTexture* slots) {
  const uint32_t i = textureRef & MDL_TEXTURE_REF_INDEX_MASK;
  if (i >= fileCount) return MdlTexDefaultTexture(MDL_TEX_MISSING);
  const uint32_t s = blit & kMdlTexMaterialsSlotMask;
  if (s < MODEL_SLOT_TEXTURES && slots && slots[s]) return slots[s];
  // A slot the instance was to bring and did not, or a texture that could not be named.
  HGrTexture t = fileTextures ? fileTextures[i] : nullptr;
  return t ? t : MdlTexDefaultTexture(MDL_TEX_MISSING);
}

// The definition's stages get their textures, a key other than 0 lets the effect append its
// stages, and a shader kind other than 0 asks for a shaded material. If that gives null, the plain
// material is made from the same list.
HGrMaterial ModelBuildStageMaterial(ModelGeometryDef* def, const ModelStageMaterial* m, uint32_t first, int32_t key,
                                    const HGrTexture* slots, uint32_t effectTransform, uint32_t buildFlags,
                                    uint32_t* setFlags) {
  EDASSERT(def && m);
  StageList list(def, m, first);
  if (!list.n) return NoStages(def);
  for (uint32_t s = 0; s < list.n; ++s)
    list.textures[s] = ModelStageTexture(list.Reference(def, first, s), list.Blit(def, first, s), def->fileTextures,
                                         def->textureNames.count, slots);
  const uint8_t* record = nullptr;
  if (key != 0 && m->sortOrder != kTranslucentOrder && list.operations[0] != kNoEffectOperation) {
    // The effect works on the list's own arrays and count, so list.n has to be read again
    // afterwards. If it fails, the list is given up for the fallback.
    if (!ModelEffectAppendStages(ModelEffectTableOf(def), key, &list.n, list.textures, list.operations, list.flags, list.coords,
                                 list.transforms, effectTransform, setFlags, &record)) {
      LogMsg(1, "no effect found for 0x%x", uint32_t(key));
      return Fallback();
    }
  }
  const uint32_t materialFlags = m->materialFlags | buildFlags;
  EDASSERT(m->shaderKind <= 2);
  if (m->shaderKind != 0) {
    if (HGrMaterial shaded = MdlTexCreateShadedMaterial(list.n, list.textures, list.operations, list.flags,
                                                        list.coords, list.transforms, materialFlags, m->sortOrder,
                                                        record, 0))
      return shaded;
  }
  return list.Create(materialFlags, m->sortOrder);
}

// Returns the first material that can be made: a shaded one, with order 15 instead of the
// material's own; one of three converted forms; or the ordinary stage material. That last call
// passes key 0, so no effect stages are added and setFlags stays as it was.
HGrMaterial ModelBuildTranslucentStageMaterial(ModelGeometryDef* def, const ModelStageMaterial* m, uint32_t first,
                                               const HGrTexture* slots, uint32_t effectTransform, uint32_t buildFlags,
                                               uint32_t* setFlags) {
  EDASSERT(def && m);
  StageList list(def, m, first);
  if (!list.n) return NoStages(def);
  for (uint32_t s = 0; s < list.n; ++s)
    list.textures[s] = ModelStageTexture(list.Reference(def, first, s), list.Blit(def, first, s), def->fileTextures,
                                         def->textureNames.count, slots);
  const uint32_t materialFlags = m->materialFlags | buildFlags;
  EDASSERT(m->shaderKind <= 2);
  if (m->shaderKind != 0) {
    if (HGrMaterial shaded = MdlTexCreateShadedMaterial(list.n, list.textures, list.operations, list.flags,
                                                        list.coords, list.transforms, materialFlags, kLateOrder,
                                                        nullptr, 1))
      return shaded;
  }
  // The first form that fits the stages and that the device draws.
  for (auto convert : {MdlTexTranslucentBlend, MdlTexTranslucentDetail, MdlTexTranslucentModulate})
    if (HGrMaterial translucent = convert(list.n, list.textures, list.operations, list.flags, list.coords,
                                          list.transforms, materialFlags, m->sortOrder))
      return translucent;
  return ModelBuildStageMaterial(def, m, first, 0, slots, effectTransform, buildFlags, setFlags);
}

HGrMaterial ModelBuildOverlayStageMaterial(ModelGeometryDef* def, const ModelStageMaterial* m, uint32_t first,
                                           const HGrTexture* slots, uint32_t buildFlags) {
  EDASSERT(def && m);
  StageList list(def, m, first);
  if (!list.n) return NoStages(def);
  for (uint32_t s = 0; s < list.n; ++s)
    list.textures[s] = ModelStageTexture(list.Reference(def, first, s), list.Blit(def, first, s), def->fileTextures,
                                         def->textureNames.count, slots);
  // The added stage goes behind the model's own: with two stages it takes index 2 and the count
  // becomes 3.
  const uint32_t n = list.n;
  list.textures[n] = MdlTexDefaultTexture(MDL_TEX_CLEAR);
  list.operations[n] = 1;
  list.flags[n] = 0;
  list.coords[n] = -1;
  list.transforms[n] = 0;
  list.n = n + 1;
  // The material's own flags do not enter here; an overlay material has the build flags and the
  // overlay bit.
  const uint32_t materialFlags = buildFlags | kOverlayMaterial;
  EDASSERT(m->shaderKind <= 2);
  if (m->shaderKind != 0) {
    if (HGrMaterial shaded = MdlTexCreateShadedMaterial(list.n, list.textures, list.operations, list.flags,
                                                        list.coords, list.transforms, materialFlags, m->sortOrder,
                                                        nullptr, 0))
      return shaded;
  }
  // This follows the shaded attempt, which needs the full list. Stage 0 keeps its flags,
  // coordinate and transform; its texture alone is exchanged.
  if (list.operations[0] == 0) {
    // A first stage that replaces: the overlay alone shows, as one white stage.
    list.n = 1;
    list.textures[0] = MdlTexDefaultTexture(MDL_TEX_WHITE);
  }
  return list.Create(materialFlags, 0);
}

// Slots, effects and the shaded form play no part: a stage shows the tinted texture of the file it
// names, even where it would otherwise draw a slot texture.
HGrMaterial ModelBuildMipStageMaterial(ModelGeometryDef* def, const ModelStageMaterial* m, uint32_t first) {
  EDASSERT(def && m);
  StageList list(def, m, first);
  if (!list.n) return NoStages(def);
  for (uint32_t s = 0; s < list.n; ++s) {
    list.textures[s] = MipTexture(def, list.Reference(def, first, s));
    list.flags[s] |= kMipStage;
  }
  return list.Create(m->materialFlags, m->sortOrder);
}

// base is the file whose folder a relative name counts from. buffer may hold the resolved name, so
// it must live until GrMaterialLoad returns. MdlTexResolveName reports a path it could not form as
// an empty name, which gives null here.
HGrMaterial MdlTexLoadMaterial(const wchar* base, const wchar* name, uint32_t textureCount, const HGrTexture* textures,
                               uint32_t valueCount, const uint32_t* values, uint32_t materialFlags) {
  EDASSERT(name);
  wchar buffer[MDL_TEX_NAME_CHARS];
  if (base) MdlTexResolveName(&name, base, buffer, MDL_TEX_NAME_CHARS);
  if (!name[0]) return nullptr;
  if (MdlTexShaderMode == 0) materialFlags |= kPlainMaterial;
  return GrMaterialLoad(name, textureCount, textures, valueCount, values, materialFlags);
}

// Under an effect the file and its textures come from the replacement, while values and material
// flags stay those of the original. An effect that lacks this material gives the fallback, not the
// unreplaced material. *entry is cleared first and set on success alone, so a fallback leaves it
// null.
HGrMaterial ModelBuildBinaryMaterial(ModelGeometryDef* def, const ModelBinaryMaterial* b, uint32_t firstRef,
                                     const HGrTexture* slots, uint32_t firstValue, uint32_t buildFlags, int32_t key,
                                     const ModelEffectTable* table, const uint8_t** entry) {
  EDASSERT(def && b && entry);
  *entry = nullptr;
  const wchar* name = MaterialName(def, b);
  if (!name) return Fallback();
  const ModelTextureRef* refs = References(def, b, firstRef);
  HGrTexture textures[kMaxBinaryList];
  uint32_t values[kMaxBinaryList];
  uint32_t textureCount = b->textureRefCount;
  Replacement replacement;
  replacement.name = name;
  replacement.base = def->name;
  // A table without a header counts as no effect. The lookup has to come first, since
  // ReplacementTextures reads the entry it finds; a failed lookup skips the second call.
  if (key != 0 && table && table->header) {
    if (!FindReplacement(def, name, uint32_t(key), table->header, &replacement) ||
        !ReplacementTextures(def, table, b, refs, slots, uint32_t(key), replacement.entry, &textureCount, textures))
      return Fallback();
  } else {
    for (uint32_t k = 0; k < textureCount; ++k)
      textures[k] = ModelStageTexture(refs[k].texture, refs[k].blit, def->fileTextures, def->textureNames.count, slots);
  }
  Values(def, b, firstValue, values);
  HGrMaterial material = LoadBinary(replacement.base, replacement.name, textureCount, textures, b->valueCount, values,
                                    b->materialFlags | buildFlags);
  if (!material) return Fallback();
  *entry = replacement.entry;
  return material;
}

// Loads the original material file with the mip textures in place of its own. No replacement is
// looked up and no build flags are added.
HGrMaterial ModelBuildMipBinaryMaterial(ModelGeometryDef* def, const ModelBinaryMaterial* b, uint32_t firstRef,
                                        uint32_t firstValue) {
  EDASSERT(def && b);
  const wchar* name = MaterialName(def, b);
  if (!name) return Fallback();
  const ModelTextureRef* refs = References(def, b, firstRef);
  HGrTexture textures[kMaxBinaryList];
  uint32_t values[kMaxBinaryList];
  for (uint32_t k = 0; k < b->textureRefCount; ++k) textures[k] = MipTexture(def, refs[k].texture);
  Values(def, b, firstValue, values);
  HGrMaterial material = LoadBinary(def->name, name, b->textureRefCount, textures, b->valueCount, values,
                                    b->materialFlags);
  return material ? material : Fallback();
}
