// The shared entry points of the screens and game windows.
#include "Ui/UiGameWindowApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/UrlApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Msg/AcctApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiStartApi.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {
// Small helpers that the screens share: sounds, text broadcasts, district choice, skill icons and
// anchor flags. They keep no state here; answers come from the UI context, stored preferences, the
// mission client, the account connection or the constant tables. Page addresses and wide text both
// end in UiBroadcastTextMsg, which sends them out as a game event. UiChooseDistrict builds on the
// two territory and district tests above it.
constexpr uint32_t kUiApiSoundFlags = 0x2042;
constexpr uint32_t kUiApiSoundLoop = 0x20;
constexpr uint32_t kUiApiUrlLast = 51;
constexpr size_t kUiApiUrlBytes = 256;
constexpr uint32_t kUiApiMapNone = 877;
constexpr uint32_t kUiApiKindAnyDistrict = 19;
constexpr uint32_t kUiApiDistrictLast = 10;
}  // namespace

HSound UiPlaySound(const wchar* fileName, uint32_t loop) {
  return SndCreate(fileName, kUiApiSoundFlags | (loop ? kUiApiSoundLoop : 0));
}

// Formats the page's address and broadcasts it as a text message; whatever opens the page has to
// act on that event.
void UiOpenUrl(uint32_t id) {
  EDASSERTMSG(id >= 1, "UiOpenUrl: page 0");
  EDASSERTMSG(id <= kUiApiUrlLast, "UiOpenUrl: page above 51");
  char address[kUiApiUrlBytes];
  UrlFormatPage(id, sizeof address, address);
  UiBroadcastTextMsg(address);
}

void UiBroadcastTextMsg(const char* text) {
  EDASSERTMSG(text, "UiBroadcastTextMsg: no text");
  EDASSERTMSG(text[0], "UiBroadcastTextMsg: empty text");
  // The count includes the terminator, so "abc" is sent as 4. The record holds only the caller's
  // pointer, and UiOpenUrl and UiBroadcastTextMsgW pass local buffers, so a listener that keeps
  // the text must copy it.
  GameEvtUiTextMsgRec rec = {uint32_t(std::strlen(text) + 1), text};
  GameEvtSend<GameEvtUiTextMsg>(&rec);
}

void UiBroadcastTextMsgW(const wchar* text) {
  EDASSERTMSG(text, "UiBroadcastTextMsgW: no text");
  EDASSERTMSG(text[0], "UiBroadcastTextMsgW: empty text");
  std::vector<char> bytes(StrUtf8Size(text));
  StrUtf16ToUtf8(bytes.data(), text, bytes.size());
  UiBroadcastTextMsg(bytes.data());
}

bool UiUrlIsWiki(const char* url) {
  EDASSERTMSG(url, "UiUrlIsWiki: no address");
  return std::strstr(url, "wiki.") != nullptr;
}

void UiSetChatPresent(uint32_t present) { UiContextGet()->chatPresent = present ? 1 : 0; }

uint32_t UiGetChatPresent() { return UiContextGet()->chatPresent; }

void UiPrefValueMap(uint32_t id, const PrValuePair** pairs, uint32_t* count) {
  EDASSERTMSG(id == 0 || id == 16 || id == 17 || id == 18, "UiPrefValueMap: not a mapped preference number");
  if (pairs) *pairs = nullptr;
  if (count) *count = 0;
}

uint32_t UiGetScreen() {
  uint32_t screen = UI_SCREEN_NONE;
  // The record carries the address of the local, so a listener answers by writing through it
  // during the send; without an answer the result stays UI_SCREEN_NONE.
  GameEvtUiScreenQueryRec rec = {&screen};
  GameEvtSend<GameEvtUiScreenQuery>(&rec);
  return screen;
}

uint32_t UiGetTerritoryNameText(int32_t territory) {
  static constexpr uint32_t kNames[] = {2576, 2580, 2578, 2581, 2579, 2577, 2577};
  if (territory == UI_TERRITORY_ANY) return 2575;
  if (territory >= 0 && territory < 7) return kNames[territory];
  return UI_TEXT_EMPTY;
}

bool UiTerritoryIsValid(int32_t territory) { return territory < 7 || territory == UI_TERRITORY_ANY; }

bool UiDistrictAllowed(uint32_t language, int32_t territory) {
  // A language is allowed when the filter hands it back unchanged for that territory.
  return language <= kUiApiDistrictLast && DistrictKindFilter(uint32_t(territory), language) == language;
}

void UiChooseDistrict(uint32_t map, int32_t* territory, uint32_t* language) {
  EDASSERTMSG(map < kUiApiMapNone, "UiChooseDistrict: no map");
  EDASSERTMSG(territory, "UiChooseDistrict: no territory out");
  EDASSERTMSG(language, "UiChooseDistrict: no language out");
  // The territory is stored in the preference right after the language. It is settled first
  // because the language test depends on it: a stored 9 fails, so the current territory is tried,
  // then the account connection's own.
  int32_t t = int32_t(PrGetValue(PR_VALUE_DISTRICT_LAST_VISITED_LANGUAGE + 1));
  uint32_t lang = PrGetValue(PR_VALUE_DISTRICT_LAST_VISITED_LANGUAGE);
  if (!UiTerritoryIsValid(t)) {
    t = GcGetCurrentTerritory();
    if (!UiTerritoryIsValid(t)) t = GcGetTerritory();
  }
  if (!UiDistrictAllowed(lang, t)) {
    const uint32_t current = uint32_t(MsCliGetDistrictLanguage());
    // The district the player is in supplies the language if the territory allows it; otherwise
    // the filter maps the saved one.
    lang = UiDistrictAllowed(current, t) ? current : DistrictKindFilter(uint32_t(t), lang);
  }
  if (ConstGetMission(map)->words[MISSION_W_KIND] == kUiApiKindAnyDistrict &&
      DistrictSameGroup(GcGetTerritory(), UI_TERRITORY_ANY)) {
    t = UI_TERRITORY_ANY;
    // The language was settled for the earlier territory, so it is filtered again for the new one.
    lang = DistrictKindFilter(uint32_t(t), lang);
  }
  *territory = t;
  *language = lang;
}

uint32_t UiGetSkillIcon(uint32_t skill) {
  const ConstSkillRec* rec = ConstGetSkill(skill);
  return MsCliHomeTerritoryIs56() && rec->altIconFile ? rec->altIconFile : rec->iconFile;
}

uint32_t UiCalcAnchorFlags(Vec2 position, Vec2 size, Vec2 parentSize, bool forced) {
  // One axis: towards the nearer edge, or centred (0) when the centre is
  // closer to the parent's centre than either edge is to its own.
  auto axis = [forced](float at, float extent, float parent, uint32_t nearFlag, uint32_t farFlag, bool* centred) {
    // With parent 100, position 10 and size 20 the gaps are 10 and 70 and the centres lie 30
    // apart, so the near edge wins. Position 35 and size 30 give gaps of 35 and a centre distance
    // of 0, which is centred unless forced. Equal gaps choose the near edge.
    const float nearGap = std::fabs(at), farGap = std::fabs(at + extent - parent);
    *centred = !forced && std::fabs(at + extent / 2 - parent / 2) < std::fmin(nearGap, farGap);
    return farGap >= nearGap ? nearFlag : farFlag;
  };
  bool centred = false;
  const uint32_t horizontal = axis(position.x, size.x, parentSize.x, UI_ANCHOR_LEFT, UI_ANCHOR_RIGHT, &centred);
  // Centred horizontally drops both axes, while centred vertically drops only the vertical flag.
  if (centred) return 0;
  const uint32_t vertical = axis(position.y, size.y, parentSize.y, UI_ANCHOR_LOW, UI_ANCHOR_HIGH, &centred);
  return horizontal + (centred ? 0 : vertical);
}
