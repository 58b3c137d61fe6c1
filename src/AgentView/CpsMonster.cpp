// Monster composites: the model of the agent's class with its skin shifted
// in colour and its size, the shifted skins kept per class and adjustment.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsDataInternal.h"
#include "AgentView/CpsPlayerInternal.h"

#include <algorithm>

namespace {

// The class entry's words.
constexpr uint32_t kCpsMonsterModelWord = 0;
constexpr uint32_t kCpsMonsterSkinWord = 1;
// The record flag that asks for the quiet model and the animation value.
constexpr uint32_t kCpsMonsterRecordFlag = 0x8000;
constexpr uint32_t kCpsMonsterAnimKey = 0xD0997AE3;
// Sizes in percent; the model accepts scales inside these bounds.
constexpr uint32_t kCpsMonsterSizeUnchanged = 100;
constexpr float kCpsMonsterScaleMin = 0.05f, kCpsMonsterScaleMax = 20.0f;
constexpr float kCpsMonsterHueStep = 0.0628f;

float CpsMonsterSigned(uint32_t adjust, uint32_t byte) { return float(int8_t(adjust >> (8 * byte) & 0xFF)); }

}  // namespace

CpsMonster::CpsMonster(uint32_t agent, uint32_t classId, const float position[3], float* scale) {
  model = CpsBuildMonster(agent, classId, position, scale);
}

HModel CpsBuildMonster(uint32_t agent, uint32_t classId, const float position[3], float* scale) {
  HModel model = CpsMonsterModel(agent, classId, position);
  uint32_t size = ChCliGetAppearanceAdjust(agent) >> 24;
  // A size of 0 is not a size: the class's model as it is.
  if (size == 0) size = kCpsMonsterSizeUnchanged;
  const float s = std::clamp(float(size) * 0.01f, kCpsMonsterScaleMin, kCpsMonsterScaleMax);
  if (size != kCpsMonsterSizeUnchanged) ModelSetScale(model, s);
  if (scale) *scale = s;
  return model;
}

HModel CpsMonsterModel(uint32_t agent, uint32_t classId, const float position[3]) {
  const uint32_t adjust = ChCliGetAppearanceAdjust(agent);
  const uint32_t shift = adjust & 0xFFFFFF;
  const uint32_t modelFile = ChCliGetCharEntryWord(classId, kCpsMonsterModelWord);
  const uint32_t skinFile = ChCliGetCharEntryWord(classId, kCpsMonsterSkinWord);

  // Entries are kept per class and adjustment: one class's monsters may be
  // shifted differently, and each keeps its own colours.
  CpsTextureCache& cache = CpsMonsterTextureCache();
  const CpsCacheEntry* hit = cache.Find(classId, shift);
  HGrTexture slots[CPS_BLIT_ID_COUNT] = {};
  if (hit) {
    slots[MODEL_TEX_BLITID_SKIN] = HandleDuplicate(hit->texture);
  } else if (skinFile) {
    wchar name[FILE_NAME_CHARS];
    CpsDataFileName(skinFile, name, FILE_NAME_CHARS);
    slots[MODEL_TEX_BLITID_SKIN] = GrTextureLoad(name, GR_TEX_MODIFIABLE);
  }
  HModel model = CpsMonsterBuildModel(agent, modelFile, position, slots);
  HandleCloseSafe(slots[MODEL_TEX_BLITID_SKIN]);
  if (hit || (!shift && !skinFile)) return model;

  HGrTexture skin = nullptr;
  ModelGetSlot(model, MODEL_TEX_BLITID_SKIN, &skin, nullptr);
  if (shift) {
    if (skin) {
      // The loaded texture is shared by name with every other user of the
      // file: shift a private copy and give the model that.
      HGrTexture own = GrTextureDuplicate(skin);
      HandleClose(skin);
      skin = own;
      GrTextureAdjustColor(skin, 0, 1.0f, CpsMonsterSigned(adjust, 0) * kCpsMonsterHueStep,
                           CpsMonsterSigned(adjust, 1) * 0.01f + 1, CpsMonsterSigned(adjust, 2) * 0.01f + 1);
      ModelSetSlotTexture(model, MODEL_TEX_BLITID_SKIN, skin);
    } else {
      LogMsg(2, "Monster class %u specifies a hue shift but model does not use MODEL_TEX_BLITID_SKIN.  FileId=%x.",
             classId, modelFile);
    }
  }
  if (skin) cache.Add(classId, shift, skin);  // takes the reference
  return model;
}

HModel CpsMonsterBuildModel(uint32_t agent, uint32_t modelFile, const float position[3],
                            const HGrTexture slotTextures[CPS_BLIT_ID_COUNT]) {
  const uint32_t record = ChCliGetAgentCharFlags(agent);
  const bool flagged = (record & kCpsMonsterRecordFlag) != 0;
  const uint32_t flags = flagged && MsCliGetInstanceType() == 0 ? CPS_MODEL_FLAGS_MONSTER_QUIET : 0;
  HModel model = nullptr;
  if (modelFile) {
    wchar name[FILE_NAME_CHARS];
    CpsDataFileName(modelFile, name, FILE_NAME_CHARS);
    uint32_t ids[CH_CLI_COMPOSITES_MAX];
    if (const uint32_t count = CpsReadCharacterComposites(agent, ids)) {
      model = ModelCreateForComposite(name, position, flags, slotTextures);
      ModelRebuildFromFileIds(model, count, ids, nullptr);
      if (!ModelIsLoaded(model)) {
        HandleClose(model);
        model = nullptr;
      }
    }
    if (!model) {
      model = ModelCreateFromFile(name, position, flags, slotTextures);
      if (!ModelIsLoaded(model)) {
        HandleClose(model);
        model = nullptr;
      }
    }
  }
  if (!model) {
    // The composite stays usable with the placeholder.
    LogMsg(2, "CpsMonsterBuildModel: no model for model file %x", modelFile);
    model = ModelCreateSimple(u"", position);
  }
  if (flagged) ModelSetAnimValue(model, kCpsMonsterAnimKey, 1);
  ModelSetLayer(model, 1);
  return model;
}
