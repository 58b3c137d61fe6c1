// The match overview: the participants of a match introduced by a ring of
// cards around the screen's centre, each fading in after its own delay and
// out ten seconds later; the ring vanishes with its last card.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Dolls/GmDollApi.h"
#include "Game/Windows/Notice/GmNoticeApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiGameWindowApi.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Shows the match's participants through nested frames. GmMatchCreate checks the map and gathers
// the agents, the group orders them, creates their cards and sets these on a circle, and a card
// then runs by its own two timers. The agent list and the start delay go down as pointers to the
// creator's locals, so they are read during attach and not kept. The end travels upward: a card's
// closing fade releases it, and the group releases itself when the card being destroyed is its
// last.
constexpr uint32_t kGmMatchInstanceType = 1;
constexpr uint32_t kGmMatchKinds[] = {3, 12, 16};
constexpr uint32_t kGmMatchKindOwnRating = 16;
constexpr uint32_t kGmMatchTerritoryStyle = 0x80100, kGmMatchPortraitStyle = 0xf100;
constexpr uint32_t kGmMatchNameTextStyle = 8, kGmMatchTerritoryTextStyle = 7, kGmMatchRatingTextStyle = 0;
constexpr uint32_t kGmMatchBackgroundPriority = 1;
constexpr uint32_t kGmMatchParamString = 10, kGmMatchParamNumber = 1;
constexpr uint32_t kGmMatchDefaultRating = 1000;
constexpr uint32_t kGmMatchTimerIn = 0, kGmMatchTimerOut = 1;
// The text column starts at 96 + 4 = 100; on a card 300 wide that leaves 300 - 96 - 4 = 200 for
// the texts.
constexpr float kGmMatchTextX = GM_MATCH_PORTRAIT + 4, kGmMatchTextGap = 4;
// The portrait: every part but the emblem's hidden, the figure framed whole.
constexpr int32_t kGmMatchPortraitParts = -129;

// Both must hold, the instance type and a listed map kind; the kind alone is not enough.
bool GmMatchQualifies() {
  if (MsCliGetInstanceType() != kGmMatchInstanceType) return false;
  const uint32_t kind = MsCliGetMapKind();
  return std::find(std::begin(kGmMatchKinds), std::end(kGmMatchKinds), kind) != std::end(kGmMatchKinds);
}

// The overview's place in the game view: the whole view, seen through.
class GmMatchOverview : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrSetMouseMask(frameId, 0, ~0u);
    const FrPlacement fill{FR_ANCHOR_MIN_X | FR_ANCHOR_MIN_Y | FR_ANCHOR_MAX_X | FR_ANCHOR_MAX_Y, 0, 0, 0, 0};
    FrSetPlacement(frameId, &fill);
    // Creates nothing when the map does not qualify or fewer than two agents are there; this frame
    // then stays empty.
    GmMatchCreate(frameId);
  }
};

class GmMatchGroup : public UiCtlInstance {
 public:
  // Expects the address of a non-empty agent array that lives for the length of this call. Sorting
  // comes before the cards are created, because the creation order sets the delays.
  void OnAttach(uintptr_t p) override {
    FrSetMouseMask(frameId, 0, ~0u);
    const auto* agents = reinterpret_cast<const Array<uint32_t>*>(CtlCreationDatum(p));
    EDASSERTMSG(agents && agents->Count(), "GmMatchGroup: created without agents");
    if (!agents) return;
    struct Keyed {
      uint32_t key, agent;
    };
    Array<Keyed> keyed;
    for (uint32_t i = 0; i < agents->Count(); ++i) {
      const uint32_t agent = (*agents)[i];
      const uint32_t slot = MsCliFindAgentEntry(agent, 0);
      const uint32_t flags = MsCliGetAgentEntryFlags(slot);
      // A flag word of 0 means no rank and must sort behind all ranks: the words 2, 0, 1 come out
      // as 1, 2, 0xFFFFFFFF.
      keyed.Add(Keyed{flags ? flags : 0xFFFFFFFFu, agent});
    }
    // Stable, so agents with equal keys, such as several without a rank, keep the order of the
    // mission's table.
    std::stable_sort(keyed.Data(), keyed.Data() + keyed.Count(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    const uint32_t n = keyed.Count();
    float delay = GM_MATCH_FIRST_DELAY;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t agent = keyed[i].agent;
      // An agent whose entry went away meanwhile has nothing to show.
      if (!MsCliFindAgentEntry(agent, 0)) {
        LogMsg(2, "GmMatchGroup: agent %u has no entry in the mission's table; its card is left out", agent);
      } else {
        // The agent number becomes the child id, which the card reads back as its identity. The
        // delay goes by address and is read in the card's OnAttach, before it is raised for the
        // next one.
        FrCreate(frameId, GM_MATCH_CARD_STYLE, int32_t(agent), GmMatchCardProc, reinterpret_cast<uintptr_t>(&delay),
                 nullptr);
      }
      // Two cards both start at 2.0 s; four start at 2.0, 2.2, 2.4 and 2.6 s. An agent left out
      // still uses up its step.
      if (n > 2) delay += GM_MATCH_DELAY_STEP;
    }
    // Counts all agents handed in, also those left out above; four give a quarter turn per card.
    step_ = 2 * std::numbers::pi_v<float> / float(n);
    radius_ = GmMatchRadius(n);
  }

  // When relations 1 and 3 name the same child, no other card remains beside the one going away.
  // The release fade takes no time, so the group leaves at once.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->code != FR_NOTIFY_DESTROYING) return;
    const FrId first = FrGetRelative(frameId, 1, 0);
    if (first && first == FrGetRelative(frameId, 3, 0)) FrFadeTo(frameId, FR_FADE_RELEASE, 0, 0, 0);
  }

  // Angle 0 lies straight up, as y grows upward, and the angles run clockwise. Two cards sit 100
  // above and 100 below the centre, which leaves 104 between their 96 high frames.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    uint32_t i = 0;
    for (FrId card = FrGetRelative(frameId, 1, 0); card; card = FrGetRelative(frameId, 5, card), ++i) {
      // A card on its way out is not moved but still takes its index, so the cards after it keep
      // their angle.
      if (FrIsDestroying(card)) continue;
      const float a = step_ * float(i);
      const Vec2 want = FrGetPreferredSize(card, Vec2{0, 0});
      const Vec2 centre{size[0] / 2 + radius_ * std::sin(a), size[1] / 2 + radius_ * std::cos(a)};
      FrSetRect(card, Vec2{centre.x - want.x / 2, centre.y - want.y / 2}, want);
    }
  }

 private:
  float step_ = 0, radius_ = 0;
};

class GmMatchCard : public UiCtlInstance {
 public:
  // Handles the class query alone, basing the card's class on UiCtlTipProc; other messages go on
  // down the chain.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
    CtlClassSetBase(p1, UiCtlTipProc);
    return 0;
  }

  // Looks its agent up by its own child id, fills the four children from that entry, and starts
  // invisible with the first timer running.
  void OnAttach(uintptr_t p) override {
    const auto* delay = reinterpret_cast<const float*>(CtlCreationDatum(p));
    const uint32_t agent = uint32_t(FrGetChildId(frameId));
    const uint32_t slot = MsCliFindAgentEntry(agent, 0);
    EDASSERTMSG(slot, "GmMatchCard: an agent without an entry");
    FrSetMouseMask(frameId, 0, ~0u);

    const FrId name = FrCreate(frameId, 256, GM_MATCH_CARD_NAME, CtlTextProc, 0, nullptr);
    CtlTextSetText(name, MsCliGetAgentName(slot));
    FrSetTextStyle(name, kGmMatchNameTextStyle);

    const FrId territory = FrCreate(frameId, kGmMatchTerritoryStyle, GM_MATCH_CARD_TERRITORY, CtlTextProc, 0, nullptr);
    CtlTextSetText(territory, TextFromId(UiGetTerritoryNameText(int32_t(MsCliGetAgentEntryTerritory(slot)))));
    FrSetTextStyle(territory, kGmMatchTerritoryTextStyle);

    const FrId rating = FrCreate(frameId, 256, GM_MATCH_CARD_RATING, CtlTextProc, 0, nullptr);
    CtlTextSetText(rating, GmMatchRatingText(MsCliGetMapKind(), MsCliGetAgentEntryFlags(slot), MsCliGetAgentValue2(slot)));
    FrSetTextStyle(rating, kGmMatchRatingTextStyle);

    const FrId portrait = FrCreate(frameId, kGmMatchPortraitStyle, GM_MATCH_CARD_PORTRAIT, GmDollProc, 0, nullptr);
    FrAddHandler(portrait, UiWindowBackgroundProc, kGmMatchBackgroundPriority);
    const uint32_t team = MsCliGetAgentEntryTeam(slot);
    const uint32_t range[2] = {ConstGetTeamColor(team), 1};
    const uint32_t look[2] = {1, 1};
    // -129 is 0xFFFFFF7F, all bits but bit 7. The cast through uint32_t keeps the sign from
    // spreading into the upper half of a 64-bit parameter.
    FrSendMsg(portrait, GM_DOLL_MSG_PART_MASK, uintptr_t(uint32_t(kGmMatchPortraitParts)), 0);
    FrSendMsg(portrait, GM_DOLL_MSG_RANGE, reinterpret_cast<uintptr_t>(range), 0);
    FrSendMsg(portrait, GM_DOLL_MSG_EMBLEM_DESIGN, reinterpret_cast<uintptr_t>(MsCliGetAgentBlock(slot)), 0);
    FrSendMsg(portrait, GM_DOLL_MSG_EMBLEM_VALUE, team, 0);
    FrSendMsg(portrait, GM_DOLL_MSG_LOOK, reinterpret_cast<uintptr_t>(look), 0);
    // The portrait has an opacity of its own, which starts at 0 like the card's and then follows
    // it in OnTick.
    FrSendMsg(portrait, GM_DOLL_MSG_OPACITY, GmDollOpacityBits(0), 0);

    FrSetOpacity(frameId, 0);
    FrListen(frameId, FR_BCAST_TICK);
    FrSetTimer(frameId, kGmMatchTimerIn, delay ? *delay : GM_MATCH_FIRST_DELAY);
  }

  void OnPreferredSize(uintptr_t p) override {
    *reinterpret_cast<const FrPreferredSizeRec*>(p)->answer = Vec2{GM_MATCH_CARD_WIDTH, GM_MATCH_CARD_HEIGHT};
  }

  // The out timer starts together with the fade-in, not after it. A card with delay 2.0 is full at
  // 3.0, begins to fade at 12.0 and is gone at 12.5 s.
  void OnTimer(uintptr_t p) override {
    const auto* timer = reinterpret_cast<const FrTimerRec*>(p);
    if (timer->id == kGmMatchTimerIn) {
      FrFadeTo(frameId, 0, 0, 1, GM_MATCH_FADE_IN);
      FrSetTimer(frameId, kGmMatchTimerOut, GM_MATCH_HOLD);
    } else if (timer->id == kGmMatchTimerOut) {
      FrFadeTo(frameId, FR_FADE_RELEASE, 1, 0, GM_MATCH_FADE_OUT);
    }
  }

  // Hands the card's current opacity to the portrait; without this the portrait would stay at the
  // 0 set in OnAttach.
  void OnTick(uintptr_t) override {
    FrSendMsg(FrGetChild(frameId, GM_MATCH_CARD_PORTRAIT), GM_DOLL_MSG_OPACITY, GmDollOpacityBits(FrGetOpacity(frameId)),
              0);
  }

  // The texts beside the portrait, from the lower edge up (y grows upward):
  // the name (at most two lines), the territory, then the rating line.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // Clamped at 0, so a card narrower than the portrait and the gap gives no negative width.
    const float width = std::max(size[0] - GM_MATCH_PORTRAIT - kGmMatchTextGap, 0.0f);
    FrSetRect(FrGetChild(frameId, GM_MATCH_CARD_PORTRAIT), Vec2{0, 0}, Vec2{GM_MATCH_PORTRAIT, GM_MATCH_PORTRAIT});
    float y = 0;
    for (int32_t id : {GM_MATCH_CARD_NAME, GM_MATCH_CARD_TERRITORY, GM_MATCH_CARD_RATING}) {
      const FrId text = FrGetChild(frameId, id);
      // The height depends on the width offered, since a text may wrap; the name is then cut to
      // two lines so that a long one cannot push the others far up.
      float h = FrGetPreferredSize(text, Vec2{width, 0}).y;
      if (id == GM_MATCH_CARD_NAME) h = std::min(h, 2 * FrGetLineHeight(text));
      FrSetRect(text, Vec2{kGmMatchTextX, y}, Vec2{width, h});
      y += h + kGmMatchTextGap;
    }
  }
};

}  // namespace

// Builds the rank first and sets it into the line as a string. Rank 5 with rating 0 gives "5" and
// 1000; rank 0 puts the no-rank text in its place.
const wchar* GmMatchRatingText(uint32_t mapKind, uint32_t rank, uint32_t rating) {
  const wchar* rankText =
      rank ? TextFormatId(TextIdNumber, kGmMatchParamNumber, rank, 0) : TextFromId(GM_MATCH_TEXT_NO_RANK);
  const uint32_t id = mapKind == kGmMatchKindOwnRating ? GM_MATCH_TEXT_RATING_KIND16 : GM_MATCH_TEXT_RATING;
  return TextFormatId(id, kGmMatchParamString, rankText, kGmMatchParamNumber, rating ? rating : kGmMatchDefaultRating,
                      0);
}

// Above four agents the radius stays at 240, so the cards move closer: with eight, neighbouring
// centres are about 184 apart.
float GmMatchRadius(uint32_t agents) { return agents <= 2 ? 100.0f : agents <= 4 ? 200.0f : 240.0f; }

void GmMatchCreate(FrId parent) {
  if (!GmMatchQualifies()) return;
  Array<uint32_t> agents;
  MsCliAddAgentEntries(&agents);
  if (agents.Count() <= 1) return;
  // The group reads the local array while it is being created; its address must not be kept beyond
  // this call.
  FrCreate(parent, GM_MATCH_GROUP_STYLE, GM_MATCH_CHILD_GROUP, GmMatchGroupProc, reinterpret_cast<uintptr_t>(&agents),
           nullptr);
}

uint32_t GmMatchOverviewProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmMatchOverview>(msg, p1, p2);
}
uint32_t GmMatchGroupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmMatchGroup>(msg, p1, p2);
}
uint32_t GmMatchCardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmMatchCard>(msg, p1, p2);
}
