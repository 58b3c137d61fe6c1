/*
 * Prepares the archive, item client and sound recorder that gadget and item view tests run on.
 * SetUp stores models that differ in their sequences, events and texture slots, so a test selects
 * a behaviour by passing a file id to Gadget. Item first registers the item, then creates its
 * agent and view. SlotTexel and Sounds observe the outcome.
 */
#include "support/agentview/AvGadgetKit.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Gadget/GdCliApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Text/TextApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/agentview/AvTestView.h"
#include "support/agentview/CpsTexKit.h"
#include "support/content/ContentEnv.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentModel.h"
#include "support/loopback/LoopbackScript.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The item's link key fills the first bytes of the otherwise zeroed link point. The link point
// stays in both variants; only the sequence is optional.
ContentModel GadgetKitDropModel(bool sequence) {
  ContentModel m = AvKitCharacter();
  m.linkPoints.resize(1);
  m.linkPoints[0] = {};
  std::memcpy(m.linkPoints[0].data(), &AV_ITEM_DROP_LINK, sizeof AV_ITEM_DROP_LINK);
  if (!sequence) return AvKitSequenced(m, {});
  return AvKitSequenced(m, {{0, AV_GADGET_KIT_DROP_SECONDS, {}}});
}

// A cube drawing through slot texture `slot` (the grey file).
ContentModel GadgetKitSlotModel(uint32_t slot) {
  ContentModel m = ContentModelCube();
  m.textureNames = {ContentMapArchiveName(AV_KIT_GADGET_GREY_FILE)};
  m.extendedStages = 1;
  // The stage stores the slot plus one, so slot 2 is written as 3.
  m.stageMaterials[0].stages[0].blit = uint8_t(slot + 1);
  return m;
}

}  // namespace

void AvGadgetKit::SetUp() {
  AvActKit::SetUp();
  // Event times are converted from seconds before they go into the sequences' event lists.
  const uint32_t activate = AvKitUnits(AV_GADGET_KIT_ACTIVATE_AT), launch = AvKitUnits(AV_GADGET_KIT_LAUNCH_AT);
  AvKitPutModel(&archive,
                AvKitSequenced(AvKitCharacter(), {{AV_GADGET_SEQ_IDLE, 1, {}, 2},
                                                  {AV_GADGET_SEQ_ACTIVATE, 1, {{1, activate}}},
                                                  {AV_GADGET_SEQ_LAUNCH, 1, {{1, launch}}}}),
                AV_KIT_GADGET_FILE);
  AvKitPutModel(&archive,
                AvKitSequenced(AvKitCharacter(), {{0, 1, {}}, {AV_GADGET_SEQ_ACTIVATE, 1, {}}, {AV_GADGET_SEQ_LAUNCH, 1, {}}}),
                AV_KIT_GADGET_BARE_FILE);
  AvKitPutModel(&archive, AvKitSequenced(AvKitCharacter(), {}), AV_KIT_GADGET_NONE_FILE);
  AvKitPutModel(&archive,
                AvKitSequenced(AvKitCharacter(), {{AV_KIT_GADGET_OTHER_KEY, 1, {{1, AvKitUnits(AV_GADGET_KIT_OTHER_AT)}}}}),
                AV_KIT_GADGET_OTHER_FILE);
  AvKitPutModel(&archive, GadgetKitSlotModel(2), AV_KIT_GADGET_SLOT2_FILE);
  AvKitPutModel(&archive, GadgetKitSlotModel(1), AV_KIT_GADGET_SLOT1_FILE);
  archive.Add(AV_KIT_GADGET_GREY_FILE, 0, ContentSolidDds(8, AV_KIT_GADGET_GREY));
  AvKitPutModel(&archive, AvKitCharacter(), AV_ITEM_MARKER_FILE);
  AvKitPutModel(&archive, GadgetKitDropModel(true), AV_ITEM_DROP_FILE);
  sounds = std::make_unique<AvSoundRecorder>();
  AvCharCreateTemplate();  // the gadgets' world actions queue on it
}

void AvGadgetKit::TearDown() {
  // The recorder goes before the base teardown, so it does not outlive the kit it was created on.
  sounds.reset();
  AvGadgetKit::AvActKit::TearDown();
}

// Uses the same file id as SetUp, so views go on asking for AV_ITEM_DROP_FILE and need no other
// setting.
void AvGadgetKit::DropWithoutSequence() { AvKitPutModel(&archive, GadgetKitDropModel(false), AV_ITEM_DROP_FILE); }

AvGadgetView* AvGadgetKit::Gadget(uint32_t id, uint32_t file, uint32_t typeWord, uint32_t scalePercent) {
  // The agent is created before the view that is bound to its id.
  Agent(id, Flat().x, Flat().y);
  GdType type;
  type.modelFileId = file;
  type.flags = typeWord;
  type.scalePercent = scalePercent;
  return AvGadgetViewCreateOf(id, 7, &type);
}

void AvGadgetKit::MakeItem(uint32_t itemId, uint32_t type, uint32_t flags) {
  ItCliItemSet(itemId, AV_KIT_CHARACTER_FILE, type, 0, 0, 0, 0, flags, 0, nullptr);
}

AvItemView* AvGadgetKit::Item(uint32_t id, uint32_t itemId, uint32_t type, uint32_t flags) {
  MakeItem(itemId, type, flags);
  // Stands 100 units along x from where Gadget puts its agents, so that a gadget and an item in
  // one test do not coincide.
  Agent(id, Flat().x + 100, Flat().y);
  return AvItemViewCreate(id, itemId);
}

// A result of 0 can mean no texture, no texels or a texel that really is 0, so tests should expect
// a non-zero colour. The texture's pending work has to run before its texels are read, and the
// handle obtained here is closed on the way out.
uint32_t AvGadgetKit::SlotTexel(HModel model, uint32_t slot) {
  HGrTexture t = nullptr;
  ModelGetSlot(model, slot, &t, nullptr);
  if (!t) return 0;
  GrFixture::RunTextureWork(t);
  const std::vector<uint32_t> texels = AvKitTexels(t);
  HandleClose(t);
  return texels.empty() ? 0 : texels[0];
}

std::vector<uint32_t> AvGadgetKit::Sounds() {
  // The list is copied before the recorder is cleared, so each sound is reported once and a second
  // call with nothing played in between returns an empty list.
  std::vector<uint32_t> files = sounds->Files();
  sounds->Clear();
  return files;
}
