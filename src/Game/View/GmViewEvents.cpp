// The game events the game view listens to, in the order it subscribes
// (the party event differs while observing), and where each goes: the
// HUD's and the window registry's own handlers, the windows and notices
// (GmViewEventWindows.cpp), the labels, camera and
// screen effects (GmViewEventFx.cpp), the party, heroes, pets and chat notices
// (GmViewEventParty.cpp), items and the pieces made on request
// (GmViewEventItems.cpp), the developer events (GmViewDev.cpp)
// and the selection and item requests of other windows (GmViewMouse.cpp).
// An event without a handler yet is subscribed and ignored.
#include "Client/Event/GameEventApi.h"
#include "Client/Party/PyCliApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/View/GmViewInternal.h"
#include "Platform/Pr/PrApi.h"

namespace {
constexpr uint32_t kGmViewEvtChannelError = 7;

// An event reaches GmViewOnGameEvent by being listed here or in the second list. A case added to
// one of the handlers therefore needs its event in one of them too. The list ends where the party
// event that depends on the mode has its place.
constexpr uint32_t kGmViewEvtsBeforeParty[] = {
    GameEvtAcctValueSet::kNumber, GameEvtCharViewCreated::kNumber, GameEvtAgentViewDestroyed::kNumber,
    GameEvtAvStateFlags::kNumber, GameEvtCharAgentSaysNamed::kNumber, GameEvtAvFloatText::kNumber,
    GameEvtAvFloatTextGone::kNumber, GameEvtAvFloatNumber::kNumber, GameEvtAvFloatNumberGone::kNumber,
    GameEvtAvAttachedText::kNumber, GameEvtAvAttachedTextGone::kNumber, GameEvtCharAgentSays::kNumber,
    GameEvtCharAgentSaysGone::kNumber, GameEvtAvLabelShown::kNumber, GameEvtAvLabelHidden::kNumber,
    GameEvtAvLabelChanged::kNumber, GameEvtAvDamageFlash::kNumber, GameEvtAvTargets::kNumber,
    GameEvtCharOwnKnown::kNumber, GameEvtAvFocusAgent::kNumber, GameEvtCharNoticeText::kNumber,
    GameEvtMissionNotice::kNumber, GameEvtCameraQuery::kNumber, GameEvtAvEntryFocus::kNumber,
    GameEvtCinematicAmount::kNumber, GameEvtCinematicLevels::kNumber, GameEvtCharAgentNotice::kNumber,
    GameEvtCharPointNotice::kNumber, GameEvtCharAttribUnlisted::kNumber, GameEvtCharAttribChanged::kNumber,
    GameEvtCharScaledNotice::kNumber, GameEvtCharHeroActivated::kNumber, GameEvtCharHeroAiMode::kNumber,
    GameEvtCharAgentState1::kNumber, GameEvtCharAgentState0::kNumber, GameEvtCharAgentState2::kNumber,
    GameEvtCharAgentState3::kNumber, GameEvtCharAgentState4::kNumber, GameEvtCharAgentState5::kNumber,
    GameEvtCharMemberChanged::kNumber, GameEvtCharOwnStopped::kNumber, GameEvtCharService213::kNumber,
    GameEvtCharBuffOn::kNumber, GameEvtCharBuffOff::kNumber, GameEvtCharCounterChanged::kNumber,
    GameEvtCharNotice254::kNumber, GameEvtCinematicBegun::kNumber, GameEvtCinematicEnded::kNumber,
    GameEvtUiWindowPlaced::kNumber, GameEvtCharChatAgent::kNumber, GameEvtCommText::kNumber,
    GameEvtCharChatPlayer::kNumber, GameEvtFriendChanged::kNumber, GameEvtMissionPathFlags::kNumber,
    GameEvtAvDetailDied::kNumber, GameEvtAvDetailRevived::kNumber, GameEvtGmWhisper::kNumber,
    GameEvtMissionClockGone::kNumber, GameEvtMissionClock::kNumber, GameEvtMissionMsg401::kNumber,
    GameEvtGadgetText::kNumber, GameEvtCharSkillOwned::kNumber, GameEvtSpeakerText::kNumber,
    GameEvtMissionText::kNumber, GameEvtGmSelectAgent::kNumber, GameEvtGmSelectChar::kNumber,
    GameEvtCharDialog::kNumber, GameEvtAcctFlagSet::kNumber, GameEvtAcctPvpUnlockSet::kNumber,
    GameEvtCharProgressP5::kNumber, GameEvtAcctSkillUnlocked::kNumber, GameEvtMissionDistrict::kNumber,
    GameEvtGuildJoined::kNumber, GameEvtGuildLeft::kNumber, GameEvtGuildInviteAdded::kNumber,
    GameEvtGuildMemberUpdated::kNumber, GameEvtCharNotice122::kNumber, GameEvtCharNotice123::kNumber,
    GameEvtItemMsg314::kNumber, GameEvtAvItemPickedUp::kNumber, GameEvtItemMsg359::kNumber,
    GameEvtItemMsg360::kNumber, GameEvtItemMsg361::kNumber, GameEvtItemMsg362::kNumber,
    GameEvtItemMsg363::kNumber, GameEvtItemSalvagePair::kNumber, GameEvtItemMsg344::kNumber,
    GameEvtItemMsg365::kNumber, GameEvtItemMsg366::kNumber, GameEvtItemMsg367::kNumber,
    GameEvtItemMsg369::kNumber, GameEvtItemChanged::kNumber, GameEvtItemFilesReady::kNumber,
    GameEvtInvBagAttached::kNumber, GameEvtInvItemLeft::kNumber
};
// The second half of the order, subscribed after the party event. Besides game events it holds the
// two preference messages, which arrive through the same dispatcher.
constexpr uint32_t kGmViewEvtsAfterParty[] = {
    GameEvtPartyWaiting::kNumber, GameEvtPartyRefused::kNumber, GameEvtPartyFollowerAdded::kNumber,
    GameEvtPartyFollowerRemoved::kNumber, GameEvtPartyMemberAdded::kNumber, GameEvtPartyBusy::kNumber,
    GameEvtPartyMessage::kNumber, GameEvtPartyFlag20::kNumber, GameEvtPartyMissionState::kNumber,
    GameEvtPartySearchMarkedOwn::kNumber, GameEvtPartyBattleRefused::kNumber, PR_MSG_BOOL_CHANGED,
    PR_MSG_WINDOW_CHANGED, GameEvtItemFreedByServer::kNumber, GameEvtCharQuestAdded::kNumber,
    GameEvtCharQuestReward::kNumber, GameEvtCharValueList108::kNumber, GameEvtCharLocationTags::kNumber,
    GameEvtCharValueList151::kNumber, GameEvtCharProgressP6::kNumber, GameEvtCharScoreNotice::kNumber,
    GameEvtTradeOpened::kNumber, GameEvtGmAutoTournToggle::kNumber, GameEvtGmShowCredits::kNumber,
    GameEvtUiWindowRequest::kNumber, GameEvtGmLabelHover::kNumber, GameEvtGmAutoTournOpen::kNumber,
    GameEvtGmDeckBuilderToggle::kNumber, GameEvtGmDyeOpen::kNumber, GameEvtGmExamineTarget::kNumber,
    GameEvtGmExamineToggle::kNumber, GameEvtGmHairStyleOpen::kNumber, GameEvtGmHelpGuideOpen::kNumber,
    GameEvtGmAgentCommanderClose::kNumber, GameEvtGmAgentCommanderShow::kNumber,
    GameEvtGmAgentCommanderOpen::kNumber, GameEvtGmSelectHeld::kNumber, GameEvtGmItemUse::kNumber,
    GameEvtGmItemMove::kNumber, GameEvtGmItemIdle::kNumber, GameEvtGmTradeRequest::kNumber,
    GameEvtItemUpgradeQuery::kNumber, GameEvtGmPartyBattleShow::kNumber, GameEvtGmPartySearchToggle::kNumber,
    GameEvtGmPetCommanderClose::kNumber, GameEvtGmPetCommanderShow::kNumber,
    GameEvtGmPetCommanderOpen::kNumber, GameEvtGmTemplateCode::kNumber, GameEvtGmTemplateClose::kNumber,
    GameEvtGmTemplateQuery::kNumber, GameEvtGmTemplateLoad::kNumber, GameEvtGmTemplateManage::kNumber,
    GameEvtGmTemplateSave::kNumber,
    // Handled though no module delivers it yet: subscribed so that the monitor appears once one does.
    GameEvtGmAnimReport::kNumber
};
}  // namespace

// Subscribes in three steps to keep the order: the first list, the one party event, then the
// second list. The view must exist already, since each subscription is made on its frame.
void GmViewListenEvents(FrId view) {
  for (uint32_t event : kGmViewEvtsBeforeParty) FrListen(view, event);
  // The mode is read once, at this point. A later change between playing and observing would not
  // swap the subscription by itself.
  FrListen(view, GmViewObserving() ? GameEvtPartyFlag100::kNumber : GameEvtPartySelected::kNumber);
  for (uint32_t event : kGmViewEvtsAfterParty) FrListen(view, event);
}

// Sends one event to its handler. A few are settled in the switch, and the rest run down a chain
// of handlers until one returns nonzero. The skill list step before the switch takes nothing away,
// so those events still reach the chain.
void GmViewOnGameEvent(FrId view, uint32_t message, uintptr_t p1, uintptr_t p2) {
  // The skill lists' owner contexts see these events beside their other handlers.
  GmViewOnSkListEvent(message, p1);
  switch (message) {
    case PR_MSG_WINDOW_CHANGED:
      // For this message p1 is the preference's number, which is looked up among the HUD's rows.
      return GmViewOnWindowPrefChanged(view, uint32_t(p1));
    case GameEvtCommText::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCommText>(p1);
      // Lines of the other channels are ignored here. The popup takes the text pointer straight
      // from the event's record.
      if (rec->channel == kGmViewEvtChannelError) GmViewShowErrorText(view, rec->text);
      return;
    }
    case GameEvtPartyFlag20::kNumber:
      return GmViewShowRedirect(view);
    case GameEvtAvFocusAgent::kNumber:
      // The value is an agent, which becomes the one the camera follows.
      return GmCamSetFollowed(GameEvtValueOf<GameEvtAvFocusAgent>(p1));
    case GameEvtUiWindowPlaced::kNumber:
      // A window gone before the event came has no placement to keep.
      if (FrExists(FrId(p1))) GmViewSaveWindowPlacement(view, FrId(p1));
      return;
    case GameEvtMissionPathFlags::kNumber:
      // This event is taken as a sign that the hotkeys changed, and its value is not passed on.
      return GmViewOnHotkeysChanged(view);
    default:
      // The order of the chain decides who gets an event that two handlers know: the first to
      // return nonzero ends it. A new case in an early handler can thus cut off a later one.
      if (GmViewOnFxEvent(view, message, p1)) return;
      if (GmViewOnPartyEvent(view, message, p1)) return;
      if (GmViewOnItemEvent(view, message, p1)) return;
      // Examine mode sees a change of target before the view's own handling.
      if (GmViewOnDevEvent(view, message, p1)) return;
      // The one handler in the chain that gets p2, which it needs for the value of a changed
      // boolean preference.
      if (GmViewOnWindowEvent(view, message, p1, p2)) return;
      // The template handler comes last and its result is not looked at, so an event that nobody
      // knows ends here without effect.
      if (!GmViewOnMouseEvent(view, message, p1)) GmViewOnTemplateEvent(view, message, p1);
      return;
  }
}

// Keeps the skill lists' contexts in step with attributes and owners. It returns nothing because
// it just watches: the dispatcher goes on with the same event whatever happens here.
void GmViewOnSkListEvent(uint32_t message, uintptr_t p1) {
  switch (message) {
    // This record carries the attribute's id directly, while the next event's record reaches it
    // through a slot pointer.
    case GameEvtCharAttribUnlisted::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharAttribUnlisted>(p1);
      return GmCtlSkListContextUpdateAttribute(rec->agent, rec->attribute);
    }
    case GameEvtCharAttribChanged::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharAttribChanged>(p1);
      // The slot may be null, and then there is no attribute id to update.
      if (rec->slot) GmCtlSkListContextUpdateAttribute(rec->agent, rec->slot->attributeId);
      return;
    }
    case GameEvtPartyFollowerAdded::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtPartyFollowerAdded>(p1);
      // Without an entry neither the follower's agent nor its owner is known, so the contexts stay
      // as they are. The party handler still receives the event afterwards.
      if (rec->entry) GmCtlSkListContextUpdateOwner(rec->entry->agent, rec->entry->owner);
      return;
    }
    // Most events end here, since the function is called for each message before it is dispatched.
    default: return;
  }
}

