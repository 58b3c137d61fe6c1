// An effect table from the input, used by a model: the table is refused or
// used, nothing outside its data is read, no assertion, and what the sets
// keep stays within a constant times the table's size.
//
// Layout: u8 options (bits 0-2: the number of keys), the keys (u32 each, cut
// short by the input's end), then the table, the rest of the input. The
// table is archive file 0x3A0 of an in-memory archive, loaded as the
// loose-file table. A builder model written once to a scratch folder under
// the art folder (loose models take the loose-file table) has a stage
// material of three stages, a shaded one, and binary materials named by path
// ("Glow.amat", "Armour.amat") and by archive id (0x3C9, 0x3CA). For every
// key its opaque set is built and applied (constants, colour, transform, part
// materials) over the renderer's stub back end, then the key's low byte is
// added to and removed from the instance's effect ids. Seeds: the builder's
// tables in both key modes (see the model effect tests).
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Engine/Model/MdlInternal.h"
#include "support/FuzzMemArchive.h"
#include "support/StubRenderer.h"
#include "support/content/Content.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

constexpr uint32_t kTableId = 0x3A0;

std::u16string IdName(uint32_t id) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(id, name);
  return name;
}

ContentModel EffectsModel() {
  ContentModel m = ContentModelTriangle();
  m.stageMaterials[0].stages = {{0x0002 | 0x0008, 0, 0, 0, 0, 0}, {0, -1, 0, 8, 0, 0}, {0, 0, 0, 8, 0, 0}};
  ContentModelStageMaterial shaded;
  shaded.shaderKind = 1;
  shaded.stages = {{0x0002 | 0x0008, 0, 0, 0, 0, 0}, {0, 0, 0, 8, 0, 0}};
  m.stageMaterials.push_back(shaded);
  m.materialNames = {u"Glow.amat", u"Armour.amat", IdName(0x3C9), IdName(0x3CA)};
  for (uint8_t k = 0; k < 4; ++k) {
    ContentModelBinaryMaterial b;
    b.nameIndex = k;
    b.textureRefs = {{}, {}};
    b.values = {{0, 0}};
    b.constants = {{4, 0, "c0"}, {4, 0, "c1"}};
    m.binaryMaterials.push_back(b);
  }
  m.texTransforms = {ContentModelTexTransform{}};
  // One geoset for every material: stage materials 0-1, binary materials 2-5.
  const ContentModelGeoset g = m.geosets[0];
  m.geosets.clear();
  for (uint16_t k = 0; k < 6; ++k) {
    m.geosets.push_back(g);
    m.geosets.back().material = k;
  }
  return m;
}

std::string s_folder;

void RemoveFolder() {
  if (s_folder.empty()) return;
  const int ignored = std::system(("rm -rf '" + s_folder + "'").c_str());
  (void)ignored;
}

// The model's disk name, written once under the art folder, which the
// environment names; the folder goes at exit.
const std::u16string& ModelPath() {
  static const std::u16string path = [] {
    char folder[] = "/tmp/xq-fuzz-mdleffXXXXXX";
    Check(mkdtemp(folder) != nullptr);
    s_folder = folder;
    std::atexit(RemoveFolder);
    const std::string art = s_folder + "/art/";
    Check(mkdir(art.c_str(), 0777) == 0 && mkdir((art + "Models").c_str(), 0777) == 0);
    setenv("ArtRoot", art.c_str(), 1);
    const std::string file = art + "Models/Fx.mdl";
    const ContentBytes bytes = ContentModelDisk(EffectsModel()).Bytes();
    FILE* f = std::fopen(file.c_str(), "wb");
    Check(f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    std::fclose(f);
    return std::u16string(file.begin(), file.end());
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  MemArchive* const memory = &FuzzMemArchive();
  ByteReader r(data, size);
  uint32_t options = 0, key = 0;
  r.U8(&options);
  std::vector<int32_t> keys;
  for (uint32_t k = 0; k < (options & 7) && r.U32(&key); ++k) keys.push_back(int32_t(key));
  const size_t tableBytes = r.Left();
  memory->Remove(kTableId, 0);
  memory->Add(kTableId, 0, std::vector<uint8_t>(r.pos, r.end));

  FuzzStubRenderer renderer;
  ModelEffectsLoad(0, IdName(kTableId).c_str());
  const ModelEffectTable& table = ModelEffectLooseTable;
  // The table is kept as it was loaded, or not at all.
  Check(!table.header || (table.data && table.data->bytes.Count() == tableBytes));
  Check(!table.header == !table.data);

  HModel model = ModelCreateFromFile(ModelPath().c_str(), nullptr, 0, nullptr);
  Check(model != nullptr && ModelIsLoaded(model));
  ModelInstance* m = ModelFromHandle(model);
  const ModelGeometryDef* def = m->geometry;
  for (int32_t k : keys) {
    ModelGetMaterialSet(m->geometry, k, m->slotTextures, m->animation->texTransformCount, &m->opaqueSet, &m->state);
    const ModelMaterialSet* set = m->opaqueSet;
    Check(set->count == def->stageMaterialCount + def->binaryMaterialCount);
    // Constants of the model come from the entries' counts, which the table holds.
    Check(set->constants.Count() <= uint64_t(def->binaryMaterialCount) * (tableBytes / 4 + def->constantCount));
    ModelApplyEffectConstants(m, set);
    ModelApplyEffectColour(m);
    ModelApplyEffectTexTransform(m);
    ModelSelectPartMaterials(m);
    ModelAddEffect(model, uint32_t(k) & 0xFF);
    ModelRemoveEffect(model, uint32_t(k) & 0xFF);
  }
  HandleClose(model);
  ModelEffectsLoad(0, nullptr);
  return 0;
}
