// The stylist's and the mercenary roster's neighbours as the program has them.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/RandomApi.h"
#include "Client/Account/AcctCliApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "AgentView/CpsApi.h"
#include "Game/Windows/Panels/GmStylistApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/UiGameWindowApi.h"

namespace {
GmStylistPeers s_gmStylistProgramPeers;
// The pointer is never null, because the setter puts the program's own peers back when it is given
// null.
GmStylistPeers* s_gmStylistPeers = &s_gmStylistProgramPeers;
}  // namespace

uint32_t GmStylistPeers::Appearance() {
  // The answer is 0 when there is no composite info to read.
  CpsCompositeInfo info{};
  return CpsGetCompositeInfo(nullptr, &info) ? info.appearance : 0;
}
uint32_t GmStylistPeers::EquipItem(uint32_t slot) {
  if (!ItCliHasPlayerInventory()) return 0;
  // The call needs a place for this flag, but the value is not used.
  uint32_t visible = 0;
  return ItCliGetBagSlotItem(ItCliGetFirstBag(), slot, &visible);
}
uint32_t GmStylistPeers::ItemType(uint32_t item) {
  // The item is checked for existence before its data is read. An unknown item has type 0.
  const ItCliItemData* data = ItCliItemExists(item) ? ItCliGetItemData(item) : nullptr;
  return data ? data->type : 0;
}
uint32_t GmStylistPeers::DisplayFlags() { return ChCliGetDisplayFlags(); }
uint32_t GmStylistPeers::Feature(uint32_t id) { return AcctFeatureValue(id); }
uint32_t GmStylistPeers::ItemValue(uint32_t id) { return AcctItemValue(id); }
bool GmStylistPeers::DeveloperMode() { return MsCliTestMissionFlag3() != 0; }
// Roster slots are not hero ids. Each method here that takes a slot translates it through the same
// constant lookup.
const ChCliHeroEntry* GmStylistPeers::Mercenary(uint32_t slot) {
  return ChCliFindHeroById(ConstMercenaryHeroId(slot));
}
const wchar* GmStylistPeers::PlayerName() { return ChCliGetCharName(MsCliGetPlayerNumber()); }
void GmStylistPeers::SendAppearance(uint32_t word) { ChCliSendAppearance(word); }
void GmStylistPeers::StoreMercenary(uint32_t slot, uint32_t word, uint32_t chatter) {
  const uint32_t hero = ConstMercenaryHeroId(slot);
  // The mercenary is stored before the look is set on the hero. A word of 0 stores without
  // touching the look.
  ChCliStoreMercenary(hero, chatter);
  // The copy wears the player's composite look as it is now.
  if (word) ChCliHeroSetPlayerLook(hero, word);
}
void GmStylistPeers::DismissMercenary(uint32_t slot) { ChCliDismissMercenary(ConstMercenaryHeroId(slot)); }
// The caller gives a file id, while the sound call wants a name.
void GmStylistPeers::PlaySound(uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  UiPlaySound(name, 0);
}
uint32_t GmStylistPeers::Random() { return RandCrt15(); }

GmStylistPeers& GmStylistPeersGet() { return *s_gmStylistPeers; }
// Whoever sets other peers must keep them alive until they are replaced, as only the address is
// held here.
void GmStylistTestSetPeers(GmStylistPeers* peers) { s_gmStylistPeers = peers ? peers : &s_gmStylistProgramPeers; }
