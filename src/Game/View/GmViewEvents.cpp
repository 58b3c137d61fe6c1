// The game events the game view listens to. Only the HUD's own are handled
// so far: a window preference changed, an error text, the redirect popup and
// the end of the view opened without a loading frame; the agent view's focus
// agent, which the camera follows (the own agent reports itself after the
// view exists); and the selection and item requests of other windows
// (GmViewMouse.cpp).
#include "Client/Event/GameEventApi.h"
#include "Game/View/GmViewInternal.h"
#include "Platform/Pr/PrApi.h"

namespace {
constexpr uint32_t kGmViewEvtChannelError = 7;
}  // namespace

void GmViewListenEvents(FrId view) {
  for (uint32_t event : {PR_MSG_WINDOW_CHANGED, GameEvtCommText::kNumber, GameEvtPartyFlag20::kNumber,
                         GameEvtCinematicBegun::kNumber, GameEvtAvFocusAgent::kNumber, GameEvtGmSelectAgent::kNumber,
                         GameEvtGmSelectChar::kNumber, GameEvtGmItemUse::kNumber, GameEvtGmItemMove::kNumber})
    FrListen(view, event);
}

void GmViewOnGameEvent(FrId view, uint32_t message, uintptr_t p1, uintptr_t) {
  switch (message) {
    case PR_MSG_WINDOW_CHANGED:
      return GmViewOnWindowPrefChanged(view, uint32_t(p1));
    case GameEvtCommText::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCommText>(p1);
      if (rec->channel == kGmViewEvtChannelError) GmViewShowErrorText(view, rec->text);
      return;
    }
    case GameEvtPartyFlag20::kNumber:
      return GmViewShowRedirect(view);
    case GameEvtCinematicBegun::kNumber:
      GmViewMutableState().flags &= ~GM_VIEW_NO_LOADING_FRAME;
      return;
    case GameEvtAvFocusAgent::kNumber:
      return GmCamSetFollowed(GameEvtValueOf<GameEvtAvFocusAgent>(p1));
    default:
      GmViewOnMouseEvent(view, message, p1);
      return;
  }
}

void GmViewCreatePartyMarkers(FrId) {}
void GmViewHeroNotices(FrId, uint32_t) {}
