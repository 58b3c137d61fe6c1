// The quest complete display: a model animation over the game view, a
// headline and the rewards, both also written to the chat. The game view
// creates it for the first of the events 0x10000150-0x10000154 and hands it
// that event; it hears the later ones itself and goes once all has faded.
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Notice/GmNoticeApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <cmath>
#include <string>

namespace {

// Turns a reward event into three pieces that live apart: a model, a headline and a reward text.
// OnControl reads the event into one shape, lets GmQuestChoose pick the model and the chat flag,
// and then replaces all three pieces, even by nothing. Each piece has a timer that ends it, and a
// fourth timer looks once a second whether the frame is empty and can go. The model is no child
// frame, so the class draws and closes it itself.
constexpr uint32_t kGmQuestClassStyle = 0x40;
constexpr uint32_t kGmQuestHeadlineStyle = 0x80100, kGmQuestRewardStyle = 0x100;
constexpr uint32_t kGmQuestTimerModel = 0, kGmQuestTimerHeadline = 1, kGmQuestTimerRewards = 2,
                   kGmQuestTimerCheck = 3;
constexpr float kGmQuestFadeIn = 1, kGmQuestFadeOut = 1, kGmQuestCheck = 1;
constexpr float kGmQuestHeadlineGap = 70, kGmQuestRewardGap = 60;
constexpr uint32_t kGmQuestKindList = 4;
constexpr uint32_t kGmQuestTextHeader = 33631, kGmQuestTextBreak = 2, kGmQuestTextEntry = 33630,
                   kGmQuestTextChat = 33632, kGmQuestTextBit0 = 1235, kGmQuestTextBit1 = 1236;
constexpr uint32_t kGmQuestEvents[] = {GameEvtCharQuestReward::kNumber, GameEvtCharValueList108::kNumber,
                                       GameEvtCharLocationTags::kNumber, GameEvtCharValueList151::kNumber,
                                       GameEvtCharProgressP6::kNumber};

void LogOnce(GmNoticeProblem problem, const char* what, uint32_t value) {
  GmNoticeLogOnce(problem, "GmQuestComplete", what, value);
}

// The events' records as one shape; the rewards stay the record's own.
static_assert(sizeof(GmQuestReward) == sizeof(GameEvtCharValueItem) &&
              sizeof(GmQuestReward) == sizeof(GameEvtCharLocationTag));
// Fields an event does not carry stay zero or null. The last branch reads three event kinds
// through GameEvtCharQuestReward, so their records must share its layout. The rewards pointer
// holds only as long as the event's record does.
GmQuestEvent ReadEvent(uint32_t event, uintptr_t p) {
  GmQuestEvent out{};
  if (event == GameEvtCharLocationTags::kNumber) {
    const auto* rec = GameEvtRecordOf<GameEvtCharLocationTags>(p);
    out.headline = rec->text;
    out.count = rec->count;
    out.rewards = reinterpret_cast<const GmQuestReward*>(rec->tags);
    out.tier = rec->value;
  } else if (event == GameEvtCharValueList151::kNumber) {
    const auto* rec = GameEvtRecordOf<GameEvtCharValueList151>(p);
    out.count = rec->n;
    out.rewards = reinterpret_cast<const GmQuestReward*>(rec->item);
    out.bitsA = rec->low3;
    out.bitsB = rec->first3;
  } else {
    const auto* rec = GameEvtRecordOf<GameEvtCharQuestReward>(p);
    out.count = rec->n;
    out.rewards = reinterpret_cast<const GmQuestReward*>(rec->item);
  }
  return out;
}

class GmQuestComplete : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    // The style bit is added to those already there; the other bits must survive.
    if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
    *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= kGmQuestClassStyle;
    return 0;
  }

  // The first check comes after one second and destroys a frame without model and texts, so the
  // creator must hand over its event before that.
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    for (uint32_t e : kGmQuestEvents) FrListen(frameId, e);
    FrSetTimer(frameId, kGmQuestTimerCheck, kGmQuestCheck);
  }

  void OnDetach() override { CloseModel(); }

  void OnCustomRender(uintptr_t) override {
    if (!model_ || !light_) return;
    // The model advances by the time since its last draw (none at its first).
    const uint32_t now = TimeGetMs();
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x10 it is 32 ms, or 0.032 s.
    const float seconds = drawn_ ? float(now - lastDraw_) * 0.001f : 0.0f;
    drawn_ = true;
    lastDraw_ = now;
    GmNoticePeersGet().ModelDraw(model_, light_, seconds);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    Vec2 root{};
    // Measured on frame 0 rather than on this one, as the bars' height follows from the whole
    // screen.
    FrGetGeometry(0, nullptr, &root, nullptr, nullptr);
    const float b = GmCinematicBarHeight(root.x, root.y);
    if (const FrId headline = FrGetChild(frameId, GM_QUEST_CHILD_HEADLINE)) {
      const Vec2 s = FrGetPreferredSize(headline, Vec2{size[0], 0});
      // y grows upward, so the top edge is the height. With a height of 1200, bars of 80 and a
      // headline 40 high, y is 1200 - 80 - 70 - 40 = 1010; the rewards start at 80 + 60 = 140.
      FrSetRect(headline, Vec2{(size[0] - s.x) / 2, size[1] - b - kGmQuestHeadlineGap - s.y}, s);
    }
    if (const FrId rewards = FrGetChild(frameId, GM_QUEST_CHILD_REWARDS)) {
      const Vec2 s = FrGetPreferredSize(rewards, Vec2{size[0], 0});
      FrSetRect(rewards, Vec2{(size[0] - s.x) / 2, b + kGmQuestRewardGap}, s);
    }
  }

  void OnTimer(uintptr_t p) override {
    const uint32_t id = reinterpret_cast<const FrTimerRec*>(p)->id;
    switch (id) {
      case kGmQuestTimerModel:
        if (!model_ || !light_) LogOnce(GM_NOTICE_QUEST_TIMER, "the model's end without a model", 0);
        CloseModel();
        return;
      case kGmQuestTimerHeadline:
      case kGmQuestTimerRewards:
        // The text may be gone already; if not, the fade also releases its frame, which lets the
        // check timer find the display empty.
        if (const FrId text = FrGetChild(frameId, id == kGmQuestTimerHeadline ? GM_QUEST_CHILD_HEADLINE
                                                                               : GM_QUEST_CHILD_REWARDS))
          FrFadeTo(text, FR_FADE_RELEASE, 1, 0, kGmQuestFadeOut);
        return;
      // While any piece remains the timer is set anew; otherwise the whole display is destroyed.
      case kGmQuestTimerCheck:
        if (!model_ && !FrGetChild(frameId, GM_QUEST_CHILD_HEADLINE) && !FrGetChild(frameId, GM_QUEST_CHILD_REWARDS))
          FrDestroy(frameId);
        else
          FrSetTimer(frameId, kGmQuestTimerCheck, kGmQuestCheck);
        return;
      default: return;
    }
  }

  // Reacts to the five listed events alone, and not to one without a record.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    bool ours = false;
    for (uint32_t e : kGmQuestEvents) ours |= e == message;
    if (!ours || !p) return 0;
    GmNoticePeers& peers = GmNoticePeersGet();
    const GmQuestEvent rec = ReadEvent(message, p);
    const ConstMissionRec* mission = peers.Mission(peers.MapId());
    // A map without a mission record counts as kind 0. The bit event accepts that kind, the tier
    // event does not.
    const uint32_t kind = mission ? mission->words[MISSION_W_ZONE_CLASS] : 0;
    const GmQuestShow show = GmQuestChoose(message, rec, peers.PartyFlag4(), kind);
    // Called even when no model was chosen, because it also ends the one still playing from an
    // earlier event.
    StartModel(show.file, show.sequence);
    Headline(rec.headline);
    Rewards(rec, show.rewardsToChat, mission);
    if (message == GameEvtCharValueList151::kNumber) {
      // The two bits are tested apart, so a value of 3 posts both lines, after those of the
      // headline and the rewards.
      if (rec.bitsB & 1) peers.PostText(GM_QUEST_CHAT_CHANNEL, TextFromId(kGmQuestTextBit0));
      if (rec.bitsB & 2) peers.PostText(GM_QUEST_CHAT_CHANNEL, TextFromId(kGmQuestTextBit1));
    }
    FrRequestLayout(frameId);
    return 0;
  }

 private:
  // Clears both handles, so the timer, a new event and the detach can all call it without closing
  // anything twice.
  void CloseModel() {
    if (model_ || light_) GmNoticePeersGet().ModelClose(model_, light_);
    model_ = nullptr;
    light_ = nullptr;
  }

  void StartModel(uint32_t file, uint32_t sequence) {
    // The old timer has to go first, or it would cut the new model short.
    FrKillTimer(frameId, kGmQuestTimerModel);
    CloseModel();
    if (!file) return;
    float seconds = 0;
    if (!GmNoticePeersGet().ModelStart(file, sequence, &model_, &light_, &seconds)) {
      LogOnce(GM_NOTICE_QUEST_SEQUENCE, "a model without its sequence, not played", sequence);
      model_ = nullptr;
      light_ = nullptr;
      return;
    }
    // Makes the first draw advance by zero instead of by the time since the previous model was
    // drawn.
    drawn_ = false;
    // The length the model file gives; one that is not a time ends at once.
    FrSetTimer(frameId, kGmQuestTimerModel, std::isfinite(seconds) && seconds >= 0 ? seconds : 0);
  }

  FrId Text(int32_t child, uint32_t style, const wchar* text) {
    const FrId frame = FrCreate(frameId, style, child, CtlTextMlProc, 0, nullptr);
    FrSetMouseMask(frame, 0, ~0u);
    FrAddHandler(frame, UiCtlTipProc, 0);
    CtlTextMlSetText(frame, text);
    FrFadeTo(frame, FR_FADE_FROM_START, 0, 1, kGmQuestFadeIn);
    return frame;
  }

  // Null takes away the old headline and shows none. The old timer is killed first, as it would
  // fade the new text too early.
  void Headline(const wchar* text) {
    FrKillTimer(frameId, kGmQuestTimerHeadline);
    if (const FrId old = FrGetChild(frameId, GM_QUEST_CHILD_HEADLINE)) FrDestroy(old);
    if (!text) return;
    Text(GM_QUEST_CHILD_HEADLINE, kGmQuestHeadlineStyle, text);
    // Runs from creation, so the one second of fading in is part of the 7; with the fade-out the
    // text is gone after about 8 s.
    FrSetTimer(frameId, kGmQuestTimerHeadline, GM_QUEST_TEXT_SECONDS);
    GmNoticePeersGet().PostText(GM_QUEST_CHAT_CHANNEL, text);
  }

  // Shows the text, then posts to chat if asked: a kind-4 list as the one line shown, other lists
  // as one line per entry.
  void Rewards(const GmQuestEvent& rec, bool toChat, const ConstMissionRec* mission) {
    FrKillTimer(frameId, kGmQuestTimerRewards);
    if (const FrId old = FrGetChild(frameId, GM_QUEST_CHILD_REWARDS)) FrDestroy(old);
    const wchar* text = GmQuestRewardText(rec.rewards, rec.count);
    if (!text) return;
    // The text lives in the thread's buffer: the chat lines below reuse it.
    const std::u16string shown(text);
    Text(GM_QUEST_CHILD_REWARDS, kGmQuestRewardStyle, shown.c_str());
    FrSetTimer(frameId, kGmQuestTimerRewards, GM_QUEST_TEXT_SECONDS);
    if (!toChat) return;
    GmNoticePeers& peers = GmNoticePeersGet();
    // Entry 0 exists here, since GmQuestRewardText answers null for a zero count or a missing
    // list.
    if (rec.rewards[0].kind == kGmQuestKindList) {
      peers.PostText(GM_QUEST_CHAT_CHANNEL, shown.c_str());
      return;
    }
    const uint32_t missionName = mission ? mission->words[MISSION_W_NAME] : TextIdPlaceholder;
    for (uint32_t i = 0; i < rec.count; ++i) {
      const GmQuestReward& r = rec.rewards[i];
      peers.PostText(GM_QUEST_CHAT_CHANNEL,
                     TextFormatId(kGmQuestTextChat, 1, r.a, 2, r.b, 3, r.c, 10,
                                  TextFromId(peers.RewardKindName(r.kind)), 11, TextFromId(missionName), 0));
    }
  }

  HModel model_ = nullptr;
  HandleRec* light_ = nullptr;
  bool drawn_ = false;
  uint32_t lastDraw_ = 0;
};

}  // namespace

// Picks the animation by event, map kind and party flag. File 0 means no model, which need not
// stop the chat lines.
GmQuestShow GmQuestChoose(uint32_t event, const GmQuestEvent& rec, uint32_t partyFlag4, uint32_t missionKind) {
  static constexpr uint32_t kPartyTiers[] = {0xEED59343, 0x36375250, 0x3000A470};
  static constexpr uint32_t kKindTiers[] = {0x31E4DA33, 0x36375250, 0x3000A470};
  switch (event) {
    case GameEvtCharQuestReward::kNumber: return {301094, 0x35E6AE29, false};
    case GameEvtCharValueList108::kNumber: return {301107, 0x35E6AE29, true};
    case GameEvtCharProgressP6::kNumber: return {293044, 0xD08981E2, true};
    case GameEvtCharLocationTags::kNumber: {
      // The tier becomes an index below, so it must lie within 1 to 3; tier 2 reads entry 1.
      if (rec.tier < 1 || rec.tier > 3) {
        LogOnce(GM_NOTICE_QUEST_TIER, "a reward tier beyond 1 to 3, no model", rec.tier);
        return {0, 0, true};
      }
      const bool zoned = missionKind == 2 || missionKind == 4 || missionKind == 5;
      if (!zoned) {
        LogOnce(GM_NOTICE_QUEST_KIND, "a tier reward on a map of another kind, no model", missionKind);
        return {0, 0, true};
      }
      // The party flag overrides the map kind. The two tables differ in tier 1 alone; for the
      // others just the file changes.
      if (partyFlag4) return {293044, kPartyTiers[rec.tier - 1], true};
      return {missionKind == 2 ? 175190u : 229493u, kKindTiers[rec.tier - 1], true};
    }
    case GameEvtCharValueList151::kNumber: {
      if (missionKind > 1) {
        LogOnce(GM_NOTICE_QUEST_KIND, "a bit reward on a map of another kind, no model", missionKind);
        return {0, 0, true};
      }
      if (partyFlag4) {
        // With the party flag either word will do: bitsA 1 and bitsB 2 join to 3 and pick
        // 0x36375250. No bit at all gives no model and, unlike the branch below, no log line.
        const uint32_t bits = (rec.bitsA | rec.bitsB) & 3;
        if (!bits) return {0, 0, true};
        return {293044, bits == 3 ? 0x36375250u : bits == 1 ? 0xEED59343u : 0xEFFC3528u, true};
      }
      if (!(rec.bitsB & 3)) {
        LogOnce(GM_NOTICE_QUEST_BITS, "a bit reward without bit 0 or 1 in its second word, no model", rec.bitsB);
        return {0, 0, true};
      }
      // Bit 0 of bitsB decides first, then bitsA refines. B=1 with A=2 gives 0xCB8A2E7F and with
      // A=0 0xEED59343; B=2 with A=1 gives 0xB23844D1 and with A=0 the default.
      uint32_t sequence = 0xEFFC3528;
      if (rec.bitsB & 1) sequence = rec.bitsA & 2 ? 0xCB8A2E7Fu : 0xEED59343u;
      else if (rec.bitsA & 1) sequence = 0xB23844D1;
      return {9179, sequence, true};
    }
    default: return {0, 0, false};
  }
}

// The text is built in a buffer the thread reuses, so a caller that formats more text must copy it
// first.
const wchar* GmQuestRewardText(const GmQuestReward* rewards, uint32_t count) {
  if (!count) return nullptr;
  if (!rewards) {
    LogOnce(GM_NOTICE_QUEST_COUNT, "a reward count without its list, nothing shown", count);
    return nullptr;
  }
  const GmQuestReward& first = rewards[0];
  // The first entry's kind decides for the whole list; a kind-4 entry further down is shown like
  // any other.
  if (first.kind == kGmQuestKindList) {
    if (count > 1) LogOnce(GM_NOTICE_QUEST_LIST, "a kind-4 reward list of more than one entry; the first shown", count);
    if (!first.a) return TextFromId(TextIdPlaceholder);
    // The text is chosen by which of b and c are non-zero. With a=5, b=0, c=2 it is 64899, where c
    // takes parameter 2.
    if (first.b && first.c) return TextFormatId(61803, 1, first.a, 2, first.b, 3, first.c, 0);
    if (first.b) return TextFormatId(61802, 1, first.a, 2, first.b, 0);
    if (first.c) return TextFormatId(64899, 1, first.a, 2, first.c, 0);
    return TextFormatId(1237, 1, first.a, 0);
  }
  GmNoticePeers& peers = GmNoticePeersGet();
  const wchar* text = TextFromId(kGmQuestTextHeader);
  for (uint32_t i = 0; i < count; ++i) {
    const GmQuestReward& r = rewards[i];
    // The break goes before each entry, so two entries read header, break, entry, break, entry,
    // with none at the end.
    text = TextAppendId(text, kGmQuestTextBreak);
    text = TextAppendIdFormat(text, kGmQuestTextEntry, 1, r.a, 2, r.b, 3, r.c, 10,
                              TextFromId(peers.RewardKindName(r.kind)), 0);
  }
  return text;
}

uint32_t GmQuestCompleteProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmQuestComplete>(msg, p1, p2);
}
