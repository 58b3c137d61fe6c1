// The agent dialogue: a non-player agent's line with its name and portrait,
// copied into the chat log when it shows, cut short when another line waits.
#include "Base/rtl/TimeApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Windows/Timed/GmTimedNoticeInternal.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>

namespace {

// Shows one spoken line as an item in a queue of timed notices. Attaching builds the two texts but
// leaves the frame transparent. When its turn comes, OnShown adds the portrait, plays the sound
// and sends the line to the chat. The time on screen comes from the creation record or from the
// text once its mark-up has arrived, and it is cut when other lines wait, either as the timer is
// set or later by the shorten message. The queue's own messages are left to the base class.
constexpr uint32_t kGmDialogueTextStyle = 768, kGmDialogueNameStyle = 8, kGmDialogueLineStyle = 7;
constexpr uint32_t kGmDialogueStyleRight = 0x1000;
constexpr uint32_t kGmDialoguePlaceLeft = 148, kGmDialoguePlaceRight = 152, kGmDialoguePlaceName = 304,
                   kGmDialoguePlaceLine = 48, kGmDialogueMeasureText = 276;
constexpr uint32_t kGmDialogueSlots = 5;

class GmAgentDialogue : public GmTimedNoticeItem {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    return GmTimedNoticeClassQuery(msg, p1, p2, UiCtlTipProc, false);
  }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GameEvtCharAgentSaysNamedRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "GmAgentDialogueProc: no creation record");
    agent_ = rec->agent;
    // The record's field `zero` holds the time in milliseconds: 2500 becomes 2.5 seconds.
    seconds_ = float(rec->zero) * 0.001f;
    const FrId name = FrCreate(frameId, kGmDialogueTextStyle, GM_DIALOGUE_CHILD_NAME, CtlTextMlProc,
                               reinterpret_cast<uintptr_t>(rec->name), nullptr);
    FrSetTextStyle(name, kGmDialogueNameStyle);
    FrSetMouseMask(name, 0, ~0u);
    const FrId line = FrCreate(frameId, kGmDialogueTextStyle, GM_DIALOGUE_CHILD_LINE, CtlTextMlProc,
                               reinterpret_cast<uintptr_t>(rec->text), nullptr);
    FrSetTextStyle(line, kGmDialogueLineStyle);
    FrSetMouseMask(line, 0, ~0u);
    // A line with neither text nor time has nothing to show and nothing to take a duration from,
    // so it is logged and marked vacant.
    if (!rec->text && seconds_ == 0) {
      GmTimedNoticeLogOnce("GmAgentDialogueProc: a line without text or time", rec->agent);
      vacant_ = true;
    }
    // A line waiting its turn costs nothing: the portrait and its fade on
    // every tick come when it shows.
    FrSetOpacity(frameId, 0);
  }

  void OnTick(uintptr_t) override {
    // Until BuildPortrait has made the portrait there is nothing to fade.
    if (const FrId portrait = FrGetChild(frameId, GM_DIALOGUE_CHILD_PORTRAIT))
      GmTimedNoticeDollOpacity(frameId, portrait);
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* press = reinterpret_cast<const FrMouseMsgRec*>(p);
    // The press must have value 0, the lowest modifier bit set and lie inside the frame. The frame
    // is gone after FrDestroy, so nothing may follow it here.
    if (press->value == 0 && (press->modifiers & 1) && press->inside) FrDestroy(frameId);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    // The text's mark-up can arrive after the frame was built, so the time is worked out from the
    // line when the control reports it.
    if (rec->childId == GM_DIALOGUE_CHILD_LINE && rec->code == CTL_NOTIFY_MARKUP_ARRIVED)
      TimeFromText(FrGetChild(frameId, GM_DIALOGUE_CHILD_LINE), false);
  }

  // The portrait takes its side first and the texts share what is left. The steps must match
  // OnPreferredSize, including the gap and the line height between name and text.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    const bool right = FrTestStyle(frameId, kGmDialogueStyleRight) != 0;
    if (const FrId portrait = FrGetChild(frameId, GM_DIALOGUE_CHILD_PORTRAIT)) {
      FrSizeSpec spec{GM_TIMED_SIZE_EXACT, GM_DIALOGUE_PORTRAIT_SIDE, GM_DIALOGUE_PORTRAIT_SIDE, 0, 0, 0, 0};
      FrPlaceInRect(portrait, right ? kGmDialoguePlaceRight : kGmDialoguePlaceLeft, &r, &spec);
      FrInsetRect(right ? FR_PLACE_MAX_X : FR_PLACE_MIN_X, &r, GM_DIALOGUE_GAP);
    }
    FrPlaceInRect(FrGetChild(frameId, GM_DIALOGUE_CHILD_NAME), kGmDialoguePlaceName, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, FrGetLineHeight(frameId));
    FrPlaceInRect(FrGetChild(frameId, GM_DIALOGUE_CHILD_LINE), kGmDialoguePlaceLine, &r, nullptr);
  }

  // Height is treated as unlimited so that the text can wrap freely in the width left beside the
  // portrait. Widths add up and the greater height wins: a picture of 70 by 64 beside texts of 200
  // by 40 gives 270 by 64.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    FrRect r{0, 0, rec->availWidth, GM_TIMED_UNLIMITED};
    Vec2 picture{0, 0};
    const bool right = FrTestStyle(frameId, kGmDialogueStyleRight) != 0;
    if (const FrId portrait = FrGetChild(frameId, GM_DIALOGUE_CHILD_PORTRAIT)) {
      FrSizeSpec spec{GM_TIMED_SIZE_EXACT, GM_DIALOGUE_PORTRAIT_SIDE, GM_DIALOGUE_PORTRAIT_SIDE, 0, 0, 0, 0};
      FrMeasureInRect(portrait, right ? kGmDialoguePlaceRight : kGmDialoguePlaceLeft, &r, &picture, &spec);
      FrInsetRectAccum(right ? FR_PLACE_MAX_X : FR_PLACE_MIN_X, &r, GM_DIALOGUE_GAP, &picture);
    }
    Vec2 texts{0, 0};
    FrMeasureInRect(FrGetChild(frameId, GM_DIALOGUE_CHILD_NAME), kGmDialogueMeasureText, &r, &texts, nullptr);
    FrInsetRectAccum(FR_PLACE_MAX_Y, &r, FrGetLineHeight(frameId), &texts);
    FrMeasureInRect(FrGetChild(frameId, GM_DIALOGUE_CHILD_LINE), kGmDialogueMeasureText, &r, &texts, nullptr);
    *rec->answer = Vec2{picture.x + texts.x, std::max(picture.y, texts.y)};
  }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t r) {
    if (message == GM_TIMED_MSG_SHORTEN) {
      Shorten();
      return 0;
    }
    uint32_t answer = 0;
    OnQueueMessage(message, r, &answer);
    return answer;
  }

 protected:
  float TimerSeconds() const override {
    // The value stays 1 if the parent does not answer, so an unanswered question counts as others
    // waiting. Only a line longer than the cut is shortened; a shorter one keeps its own time plus
    // the fade.
    uint32_t others = 1;
    FrNotifyParent(frameId, GM_TIMED_NOTIFY_OTHERS, reinterpret_cast<uintptr_t>(&others), 0);
    return others && seconds_ > GM_DIALOGUE_CUT ? GM_DIALOGUE_CUT : seconds_ + GM_TIMED_FADE_SECONDS;
  }

  void OnShown() override {
    // Listening has to start before BuildPortrait, which stops it again when the agent has no
    // model. In the other order such a line would go on receiving ticks.
    FrListen(frameId, FR_BCAST_TICK);
    BuildPortrait();
    GmTimedNoticePeersGet().PlaySound(GM_DIALOGUE_SOUND);
    Array<wchar> line(64), name(32);
    CtlTextMlGetSourceText(FrGetChild(frameId, GM_DIALOGUE_CHILD_LINE), &line);
    CtlTextMlGetSourceText(FrGetChild(frameId, GM_DIALOGUE_CHILD_NAME), &name);
    GameEvtCharChatAgentRec chat{};
    chat.channel = GM_DIALOGUE_CHAT_CHANNEL;
    // An empty array is replaced by an empty string. The record points into the local arrays, so
    // its texts last only until this method returns.
    chat.text = line.IsEmpty() ? u"" : line.Data();
    chat.tag = name.IsEmpty() ? u"" : name.Data();
    chat.agent = agent_;
    chat.flag = 1;
    GameEvtSend<GameEvtCharChatAgent>(&chat);
    shownMs_ = TimeGetMs();
  }

 private:
  // Limits a line already on show to the cut, counted from the moment it appeared. If the cut were
  // 3 seconds, a line shown for 1.2 would get 1.8 more, and one shown for 3 or longer is hidden at
  // once. A line whose own time is within the cut keeps its timer.
  void Shorten() {
    if (!MayShow()) return;
    const float shown = float(TimeGetMs() - shownMs_) * 0.001f;
    if (shown >= GM_DIALOGUE_CUT) return Hide(true);
    if (seconds_ > GM_DIALOGUE_CUT) FrRestartTimer(frameId, GM_TIMED_TIMER, GM_DIALOGUE_CUT - shown);
  }


  // Builds the portrait once; a later call finds the child and returns. Without a model the
  // dialogue goes on as text alone and the ticks are ended.
  void BuildPortrait() {
    if (FrGetChild(frameId, GM_DIALOGUE_CHILD_PORTRAIT)) return;
    GmTimedNoticePeers& peers = GmTimedNoticePeersGet();
    HandleRec* model = peers.DollModel(agent_);
    if (!model) {
      FrUnlisten(frameId, FR_BCAST_TICK);
      return;
    }
    const uint32_t style = peers.EntryFlag4(agent_) ? GM_DIALOGUE_PORTRAIT_STYLE_FLAG4 : GM_DIALOGUE_PORTRAIT_STYLE;
    const FrId portrait = FrCreate(frameId, style, GM_DIALOGUE_CHILD_PORTRAIT, GmDollProc, 0, nullptr);
    FrAddHandler(portrait, UiWindowBackgroundProc, 1);
    const uint32_t view[3] = {0, 0, 14};
    FrSendMsg(portrait, GM_DOLL_MSG_VIEW, reinterpret_cast<uintptr_t>(view), 0);
    FrSendMsg(portrait, GM_DOLL_MSG_MODEL, reinterpret_cast<uintptr_t>(&model), 0);
    if (const uint32_t slot = peers.AgentSlot(agent_)) {
      FrSendMsg(portrait, GM_DOLL_MSG_ENTRY, slot, 0);
      for (uint32_t i = 0; i < kGmDialogueSlots; ++i) {
        const uint32_t word = peers.AgentSlotWord(agent_, i);
        if (!word) continue;
        // Each slot word packs two 16-bit values: 0x00020005 is sent as 5 and 2, followed by the
        // slot's object. A word of 0 is an empty slot and is skipped.
        const uint32_t entry[3] = {word & 0xFFFF, word >> 16, peers.AgentSlotObject(agent_, i)};
        FrSendMsg(portrait, GM_DOLL_MSG_SLOT, reinterpret_cast<uintptr_t>(entry), 0);
      }
    }
    // The handle from DollModel is closed here once the portrait has been sent the model, so
    // `model` must not be used below this line.
    HandleClose(model);
    const uint32_t look[2] = {3, 1};
    FrSendMsg(portrait, GM_DOLL_MSG_LOOK, reinterpret_cast<uintptr_t>(look), 0);
    // The opacity is set at once instead of waiting for the first tick, and the new layout makes
    // room for the portrait beside the texts.
    GmTimedNoticeDollOpacity(frameId, portrait);
    FrRequestLayout(frameId);
  }

  uint32_t agent_ = 0;
  // Set when the line shows and meaningful only from then on; Shorten measures the elapsed time
  // from it.
  uint32_t shownMs_ = 0;
};

}  // namespace

uint32_t GmAgentDialogueProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmAgentDialogue>(msg, p1, p2);
}
