// Combining part files from the input over the builder's composite base:
// every part is combined or left out (its output word its file flags or 0),
// no crash, no assertion, the combiner's pools hold nothing afterwards, and
// the tables of the result stay within a constant times the parts' sizes.
// Then a composite over the base is rebuilt twice from the same parts: the
// second rebuild gives the renderer the same vertices and indices.
//
// Layout: u8 options (bits 0-1: part count - 1; bit 2: the slot flag on the
// target; bits 3-7: slots 0-4 hold a texture, slot 5 always empty), then per
// part a u32 length and that many bytes (cut short by the input's end). A
// part that is not a container gets one around it (u8 container type, then
// the bytes). The parts are the expanded streams of archive files 0x301 to
// 0x304 of an in-memory archive, the base is file 0x300. Seeds: the
// builder's composite parts.
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlCombineApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "support/FuzzMemArchive.h"
#include "support/OneFileArchive.h"
#include "support/content/Content.h"
#include "support/content/ContentModelComposite.h"
#include "support/fakes/MemArchive.h"

#include <cstdlib>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

constexpr uint32_t kBaseId = 0x300;

size_t Owned(const void* block) { return block ? MemSize(block) : 0; }

size_t TableBytes(const ModelGeometryDef* t) {
  size_t total = 0;
  for (const void* p : {(const void*)t->emitters, (const void*)t->shapeBlock, (const void*)t->shapeOwners,
                        (const void*)t->shapeLocalIndices, (const void*)t->cloth, (const void*)t->visibilityObjects,
                        (const void*)t->textureNames.names, (const void*)t->materialNames.names,
                        (const void*)t->stageMaterials, (const void*)t->binaryMaterials,
                        (const void*)t->geosetRecords})
    total += Owned(p);
  return total;
}

// The vertices and indices of every geoset of a definition.
std::vector<uint8_t> GeosetBytes(const ModelGeometryDef* g) {
  std::vector<uint8_t> bytes;
  GrMatrix identity;
  GrMatrixIdentity(&identity);
  for (uint32_t k = 0; k < MODEL_GEOSET_LEVELS * g->geosetCount; ++k) {
    HGrGeoset geoset = g->geosets[k];
    const uint32_t format = GrGeosetGetFormat(geoset), vertexSize = GrFvfVertexSize(format);
    const size_t at = bytes.size();
    const uint32_t vertices = GrGeosetGetVertexCount(geoset), indices = GrGeosetGetIndexCount(geoset);
    bytes.resize(at + size_t(vertices) * vertexSize + 2 * size_t(indices));
    uint32_t vertexBase = 0, indexBase = 0;
    GrGeosetAppendTo(geoset, bytes.data() + at, format,
                     reinterpret_cast<uint16_t*>(bytes.data() + at + size_t(vertices) * vertexSize), &vertexBase,
                     &indexBase, nullptr, &identity);
  }
  return bytes;
}

std::u16string IdName(uint32_t id) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(id, name);
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  static MemArchive* const memory = [] {
    MemArchive* m = &FuzzMemArchive();
    m->Add(kBaseId, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(ContentModelCompositeBase()).Bytes());
    return m;
  }();
  ByteReader r(data, size);
  uint32_t options = 0;
  r.U8(&options);
  const uint32_t parts = 1 + (options & 3);
  size_t partBytes = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    memory->Remove(kBaseId + 1 + i, MDL_STREAM_DELIVERED);
    memory->Remove(kBaseId + 1 + i, MDL_STREAM_BLOATED_MODEL);
  }
  for (uint32_t i = 0; i < parts; ++i) {
    uint32_t length = 0;
    r.U32(&length);
    const size_t n = std::min<size_t>(length, r.Left());
    std::vector<uint8_t> file = n ? fuzzsnd::ChunkedFileOf(r.Take(n), n) : std::vector<uint8_t>();
    partBytes += file.size();
    memory->Add(kBaseId + 1 + i, MDL_STREAM_DELIVERED, {});
    memory->Add(kBaseId + 1 + i, MDL_STREAM_BLOATED_MODEL, std::move(file));
  }

  // Loading builds collision geosets, which belong to the interactive context.
  static PropSet* const block = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
  PropSet* previous = ExeGetContext();
  ExeSetContext(block);
  GrBackEndProc saved =
      GrBackEndSetEntry(GR_BACKEND_STUB, [](uint32_t, uint32_t, const void*) -> uint32_t { return GR_DDI_OK; });
  HGrDevice device = GrDeviceCreate(GR_BACKEND_STUB, 0, nullptr);
  Check(device != nullptr);

  ModelAnimationDef* base = nullptr;
  ModelLoad(IdName(kBaseId).c_str(), nullptr, &base, nullptr);
  Check(base && base->boneCount == CONTENT_COMPOSITE_BONES);
  ModelDefAddRef(base);
  std::vector<ModelGeometryDef*> geometry(parts);
  for (uint32_t i = 0; i < parts; ++i) {
    ModelLoad(IdName(kBaseId + 1 + i).c_str(), &geometry[i], nullptr, nullptr);
    Check(geometry[i] != nullptr);
    ModelDefAddRef(geometry[i]);
  }
  HGrTexture slots[MODEL_SLOT_TEXTURES] = {};
  for (uint32_t s = 0; s + 1 < MODEL_SLOT_TEXTURES; ++s) {
    if (options & (8u << s)) slots[s] = reinterpret_cast<HGrTexture>(uintptr_t(0x10));  // only compared with null
  }
  ModelGeometryDef* target = ModelGeometryDefCreate(u"fuzz-composite");
  if (options & 4) target->flags = MODEL_GEO_COMBINE_SLOTS_ONLY;
  std::vector<uint32_t> output(parts, 0xDEAD);
  MdlCombineModels(target, parts, geometry.data(), base, slots, output.data());

  Check(!MdlCombinePoolsHoldMemory());
  for (uint32_t i = 0; i < parts; ++i) Check(output[i] == 0 || output[i] == geometry[i]->fileFlags);
  Check(target->lightningCount == 0);
  Check(TableBytes(target) <= 64 * (partBytes + 1) + 65536);
  Check(base->boneCount <= CONTENT_COMPOSITE_BONES);

  delete target;
  ModelDefRelease(base, true);  // the combination rewrote it; the composite loads it again

  std::vector<std::u16string> names;
  std::vector<const wchar*> pointers;
  for (uint32_t i = 0; i < parts; ++i) names.push_back(IdName(kBaseId + 1 + i));
  for (const std::u16string& name : names) pointers.push_back(name.c_str());
  HModel composite = ModelCreateForComposite(IdName(kBaseId).c_str(), nullptr, options & 1, nullptr);
  ModelRebuildFromFiles(composite, parts, pointers.data(), output.data());
  const std::vector<uint8_t> first = GeosetBytes(ModelFromHandle(composite)->geometry);
  ModelRebuildFromFiles(composite, parts, pointers.data(), output.data());
  Check(GeosetBytes(ModelFromHandle(composite)->geometry) == first);
  HandleClose(composite);
  Check(!MdlCombinePoolsHoldMemory());

  for (ModelGeometryDef* g : geometry) ModelDefRelease(g, true);
  HandleClose(device);
  GrBackEndSetEntry(GR_BACKEND_STUB, saved);
  ExeSetContext(previous);
  return 0;
}
