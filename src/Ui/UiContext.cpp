// The UI context (one per program) and the other contexts the UI creates and
// destroys with it: the district counts and the game-UI contexts.
#include "Ui/UiStartApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/TimeApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiDistrictCountsApi.h"
#include "Ui/UiNeighbourApi.h"

#include <cstring>

namespace {
UiContext* s_uiContext = nullptr;
constexpr uint32_t kUiContextOnlineStatusFirst = 1;  // the select screen's first status item: online
}  // namespace

void UiContextReset(UiContext* context) {
  EDASSERTMSG(context, "UiContextReset: no context");
  std::memset(context->identity, 0, sizeof context->identity);
  context->playStart = context->lastPlayReminder = TimeGetMinuteStamp();
  context->chatPresent = 0;
  context->onlineStatus = kUiContextOnlineStatusFirst;
}

void UiContextsCreate() {
  EDASSERTMSG(!s_uiContext, "UiContextsCreate: the UI contexts exist");
  s_uiContext = new UiContext;
  UiContextReset(s_uiContext);
  UiDistrictCountsCreate();
  GmContextConstruct();
  AtnContextCreate();
  GuildContextCreate();
  GmHelpGuideContextCreate();
  ObContextCreate();
}

void UiContextsDestroy() {
  if (!s_uiContext) return;
  UiDistrictCountsDestroy();
  GmContextDestroy();
  delete s_uiContext;
  s_uiContext = nullptr;
}

UiContext* UiContextFind() { return s_uiContext; }

UiContext* UiContextGet() {
  EDASSERTMSG(s_uiContext, "UiContextGet: no UI context");
  return s_uiContext;
}

void UiContextSetAccount(const uint8_t identity[16]) {
  UiContext* c = UiContextGet();
  if (std::memcmp(c->identity, identity, sizeof c->identity) == 0) return;
  // Another account in the same run starts from the defaults, not from the
  // key map and windows the one before it brought with its sign-in. The
  // first sign-in keeps what the preferences file holds.
  static constexpr uint8_t kNone[sizeof c->identity] = {};
  if (std::memcmp(c->identity, kNone, sizeof kNone) != 0 && PrIsLoaded()) PrResetAccountPrefs();
  UiDistrictCountsClear();
  GmContextReset();
  c->onlineStatus = kUiContextOnlineStatusFirst;
  std::memcpy(c->identity, identity, sizeof c->identity);
  c->playStart = c->lastPlayReminder = TimeGetMinuteStamp();
}
