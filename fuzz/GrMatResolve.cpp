// Material images handed over as embedded materials: whatever the bytes, the
// material is resolved, every pass of its texture-stage chunk is built at
// every stage limit the back end may ask with, and the shader chunk is
// validated and, when sound, read; nothing leaves the image.
//
// Layout: texture count (u8, below 9), transform-index count (u8, below 9),
// then the image.
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Graphics/GrMatFileApi.h"
#include "Engine/Graphics/GrMatInternal.h"

#include <cstdlib>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

static void BuildPasses(uint32_t stateId, uint32_t stageCount) {
  for (uint32_t limit = 2; limit <= 8; ++limit) {
    // Every pass holds at least one stage, so there are at most as many passes as stages.
    std::vector<uint32_t> limits(stageCount + 2, limit);
    std::vector<GrPassRecord> records(limit);
    for (uint32_t pass = 0; pass < limits.size(); ++pass) {
      uint32_t flags = 0;
      int last = 0;
      const int ok = g_grDdiCallbacks.matGetPass(stateId, pass, limits.data(), records.data(), &flags, &last);
      Check(limits[pass] <= limit);
      if (!ok || last) break;
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  static PropSet* const block = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
  PropSet* previous = ExeGetContext();
  ExeSetContext(block);

  ByteReader r(data, size);
  uint32_t textureCount = 0, transformCount = 0;
  r.U8(&textureCount);
  r.U8(&transformCount);
  textureCount %= 9;
  transformCount %= 9;
  if (r.Left() != 0) {
    std::vector<HGrTexture> textures(textureCount);
    for (HGrTexture& t : textures) t = GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0);
    std::vector<uint32_t> transforms(transformCount);
    for (uint32_t i = 0; i < transformCount; ++i) transforms[i] = i;
    const uint32_t imageBytes = uint32_t(r.Left());
    HGrMaterial m = GrMaterialCreateShaded(imageBytes, r.Take(imageBytes), textureCount, textures.data(),
                                           transformCount, transforms.data(), 0);
    CIGrMaterial* material = GrMaterialFromHandle(m);
    GrMaterialDraw draw{};
    GrMaterialGetDraw(material, &draw);
    if (GrMaterialIsValid(material)) {
      const std::vector<uint8_t> image(data + 2, data + size);
      GrMatSettings settings{};
      GrMatStages stages;
      Check(GrMatReadSettings(image.data(), imageBytes, &settings) == GR_CHUNK_OK);
      GrMatReadStages(image.data(), imageBytes, settings, &stages);
      BuildPasses(draw.stateId, stages.codes.Count());
      uint32_t available = 0;
      if (const uint8_t* chunk = GrMatFindChunk(image.data(), imageBytes, GR_CHUNK_DX9S, &available)) {
        if (GrMatValidateShaderChunk(chunk, available, settings.textureCount, nullptr)) {
          const uint32_t techniques = ByteGetU32(chunk + 24);
          for (uint32_t t = 0; t < techniques; ++t) GrMatShaderTechniqueLevel(chunk, t);
        }
      }
      uint32_t flags = 0, count = 0;
      const uint32_t* indices = nullptr;
      g_grDdiCallbacks.matGetShaderData(draw.stateId, GR_CHUNK_DX9S, &flags, &count, &indices);
      Check(count == transformCount);
    }
    HandleClose(m);
    for (HGrTexture t : textures) HandleClose(t);
  }
  ExeSetContext(previous);
  return 0;
}
