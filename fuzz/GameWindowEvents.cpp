// The game windows built so far and the compass under the game-view stand-in, fed what the
// server and the content decide: every registry event with a record made
// from the input (values, texts, arrays with their counts, targets; pointers
// always valid), the core-action menu's subjects, list and choices, the
// agent views, items, skill records and title tracks the shared helpers
// read, and the helpers called as the windows call them. The program's own
// contracts hold (a bar slot below 8, a kind below 6, a choice the open list
// holds, a click on the button only while the list is closed); anything
// else may come. No input may fail an assertion, crash or trip a sanitizer.
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/PropApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Game/Compass/CompassApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Hud/GmMonitorApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Game/Windows/Timed/GmTimedNoticeApi.h"
#include "Ui/UiFrameQueueApi.h"
#include "support/gameui/GmMonitorStub.h"
#include "support/gameui/GmTimedNoticeStub.h"
#include "support/gameui/GmViewStandIn.h"
#include "Ui/UiIconApi.h"
#include "support/gameui/GmWinStub.h"
#include "support/FrFuzzWorld.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kGwMaxInput = 1 << 14;
constexpr uint32_t kGwSteps = 2048;
constexpr uint32_t kGwTextChars = 48, kGwArrayCount = 24;
constexpr int32_t kGwMenuChild = 40;
constexpr size_t kGwNoticeItems = 64;
// Agents the input names: none, the player (1), others, a hero (9) and ids
// no view ever has.
constexpr uint32_t kGwAgents[] = {0, 1, 2, 3, 9, 71, 65535, 0xFFFFFFFF};
// Skills: ids the stub may hold records for, and ids past every table.
constexpr uint32_t kGwSkills[] = {0, 1, 2, 30, 3421, 3422, 0xFFFFFFFF};
constexpr uint32_t kGwItems[] = {1, 2, 3, 4};
constexpr uint32_t kGwBags[] = {500, 501, 502, 0xFFFFFFFF};

struct GwInput {
  ByteReader in;
  uint32_t Byte() {
    uint32_t v = 0;
    in.U8(&v);
    return v;
  }
  uint32_t Word() {
    uint32_t v = 0;
    in.U32(&v);
    return v;
  }
  template <size_t N>
  uint32_t Of(const uint32_t (&set)[N]) {
    return set[Byte() % N];
  }
  void Fill(void* out, size_t n) {
    auto* b = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(Byte());
  }
  // Up to kGwTextChars characters, any but 0.
  std::vector<wchar> Text() {
    std::vector<wchar> text;
    for (uint32_t n = Byte() % (kGwTextChars + 1); n-- > 0;) text.push_back(wchar(Byte() | Byte() << 8));
    for (wchar& c : text)
      if (!c) c = u'?';
    text.push_back(0);
    return text;
  }
};

// One registry event with everything it points at, alive while it is sent.
struct GwEvent {
  std::vector<uint64_t> record;
  std::vector<std::vector<wchar>> texts;
  std::vector<std::vector<uint64_t>> blocks;
};

uintptr_t GwMakeEvent(const GameEvtRow& row, GwInput& in, GwEvent* ev) {
  if (row.kind == GAME_EVT_KIND_VALUE) return in.Word();
  if (row.kind == GAME_EVT_KIND_NONE) return 0;
  ev->record.assign((row.recordSize + 7) / 8 + 1, 0);
  auto* base = reinterpret_cast<uint8_t*>(ev->record.data());
  for (uint32_t f = 0; f < row.fieldCount; ++f) {
    const GameEvtField& field = row.fields[f];
    if (field.kind == GAME_EVT_FIELD_VALUE) in.Fill(base + field.offset, field.size);
  }
  // Pointers last: a count field filled above is set to the array's length.
  for (uint32_t f = 0; f < row.fieldCount; ++f) {
    const GameEvtField& field = row.fields[f];
    const void* pointer = nullptr;
    if (field.kind == GAME_EVT_FIELD_TEXT) {
      ev->texts.push_back(in.Text());
      pointer = ev->texts.back().data();
    } else if (field.kind == GAME_EVT_FIELD_ARRAY || field.kind == GAME_EVT_FIELD_TARGET) {
      const uint32_t count = field.kind == GAME_EVT_FIELD_ARRAY ? in.Byte() % (kGwArrayCount + 1) : 1;
      ev->blocks.emplace_back((count * field.size + 7) / 8 + 1, 0);
      in.Fill(ev->blocks.back().data(), count * field.size);
      pointer = ev->blocks.back().data();
      if (field.kind == GAME_EVT_FIELD_ARRAY) std::memcpy(base + field.countOffset, &count, sizeof count);
    } else {
      continue;
    }
    std::memcpy(base + field.offset, &pointer, sizeof pointer);
  }
  return reinterpret_cast<uintptr_t>(base);
}

// The stub's answers for one agent, an item, a skill record, the map.
void GwSetView(GmWinStub& w, GwInput& in) {
  const uint32_t agent = in.Of(kGwAgents);
  if (in.Byte() % 4 == 0) {
    w.views.erase(agent);
    return;
  }
  GmWinStub::View& v = w.AgentView(agent);
  const uint32_t kinds[] = {219, 512, 1024, in.Word()};
  v.kind = kinds[in.Byte() % 4];
  v.state = in.Byte() % 2 ? 0x10 : in.Word();
  v.stance = in.Byte() % 2 ? in.Byte() % 8 : in.Word();
  v.flag4 = in.Byte() % 2;
  v.attachment = in.Byte() % 2 ? 0 : in.Word();
}

void GwSetItem(GmWinStub& w, GwInput& in) {
  const uint32_t item = in.Of(kGwItems);
  if (in.Byte() % 4 == 0) {
    w.items.erase(item);
    return;
  }
  GmWinStub::Item& it = w.items[item];
  it.flags = in.Word();
  it.type = in.Byte() % 2 ? 10 : in.Word();
  it.quantity = in.Byte() % 2 ? 1 + in.Byte() % 250 : in.Word();
  it.slotKind = in.Byte() % 2 ? in.Byte() % 10 : in.Word();
  it.place = in.Byte() % 2 ? 21 : in.Word();
  it.second = in.Byte() % 2 ? 0 : in.Word();
  it.container = in.Of(kGwBags);
}

void GwSetSkill(GmWinStub& w, GwInput& in) {
  const uint32_t skill = in.Of(kGwSkills);
  if (in.Byte() % 4 == 0) {
    w.skills.erase(skill);
    return;
  }
  ConstSkillRec& r = w.Rec(skill);
  const uint32_t what = in.Byte();
  if (what & 1) in.Fill(&r, sizeof r);  // a record the content got wrong in every field
  if (what & 2) r.title = uint8_t(in.Byte() % 50);
  if (what & 4) r.attribute = uint8_t(in.Byte() % 53);
  if (what & 8) r.type = in.Byte() % 32;
  if (what & 16) r.flags = in.Word();
  r.id = skill;
}

void GwSetWorld(GmWinStub& w, GwInput& in) {
  switch (in.Byte() % 12) {
    case 0: w.instanceType = in.Byte() % 3; break;
    case 1: w.flag4 = in.Byte() % 2; break;
    case 2: w.canAct = in.Byte() % 2; break;
    case 3: w.autoTarget = in.Of(kGwAgents); break;
    case 4: w.chosen = in.Of(kGwAgents); break;
    case 5: w.handItem = in.Byte() % 2 ? 0 : in.Of(kGwItems); break;
    case 6:
      if (in.Byte() % 2)
        w.heldActions.insert(GM_ANNOUNCE_ACTION);
      else
        w.heldActions.clear();
      break;
    case 7: w.heroBags[9] = in.Of(kGwBags); break;
    case 8: w.mapType5 = in.Byte() % 2, w.prefBool[50] = in.Byte() % 2; break;
    case 9: {
      const uint32_t title = in.Byte() % 50;
      w.titles.push_back(title);
      w.tracks[title] = {in.Byte() % 4 ? in.Byte() : in.Word(), in.Byte() % 4 ? in.Byte() % 8 : in.Word()};
      w.tiers[w.tracks[title].first] = {in.Word(), in.Word()};
      if (w.titles.size() > 16) w.titles.erase(w.titles.begin());
      break;
    }
    case 10: w.ranks[{w.player, in.Byte() % 53}] = int32_t(in.Word()); break;
    default: w.bar[{w.player, in.Byte() % 8}] = in.Of(kGwSkills); break;
  }
}

// The helpers as the windows call them: with their program-side contracts kept.
void GwCallHelpers(GmWinStub& w, GwInput& in) {
  const uint32_t skill = in.Byte() % 2 ? in.Of(kGwSkills) : in.Word();
  const uint32_t agent = in.Of(kGwAgents);
  switch (in.Byte() % 12) {
    case 0: GmSkGetDescription(skill); break;
    case 1: GmSkGetDescriptionAtRank(skill, in.Byte() % 2 ? in.Byte() % 22 : in.Word()); break;
    case 2: GmSkGetDescriptionRange(skill, in.Byte() % 2); break;
    case 3: GmSkGetTypeText(skill), GmSkGetTypeTextId(skill, in.Byte() % 2), GmSkGetAttributeText(skill); break;
    case 4: GmSkIsAvailable(skill), GmSkGetSeconds(skill); break;
    case 5: GmSkGetAttributeRank(skill, w.player); break;
    case 6: GmSkUseBarSlot(w.player, in.Byte() % 8); break;
    case 7: GmSkFormatQuarters(std::bit_cast<float>(in.Word())); break;
    case 8: GmCoreActionKind(agent), GmCoreActionPerform(in.Byte() % 6, agent, in.Byte() % 2); break;
    case 9: {
      const uint32_t item = in.Of(kGwItems);
      GmItemCanDye(item);
      if (agent) GmItemUseOnAgent(item, agent);
      break;
    }
    case 10: {
      // A drag's amount: read when it began, the stack's count may have changed since.
      const uint32_t item = in.Of(kGwItems);
      const auto it = w.items.find(item);
      uint32_t amount = 1 + in.Byte() % 4;
      if (it != w.items.end() && in.Byte() % 2) amount = it->second.quantity;
      if (amount) GmItemMove(item, amount, in.Byte() % 21, in.Byte());
      break;
    }
    default:
      if (agent) GmItemMoveEquipment(agent, in.Byte() % 9, in.Byte() % 21, in.Byte()), GmItemAgentBag(agent);
      GmItemBagOwner(in.Of(kGwBags));
      break;
  }
}

// The skill events the HUD's monitors hear, with any agent, skill and time.
void GwSkillEvent(GwInput& in) {
  const uint32_t agent = in.Byte() % 2 ? in.Of(kGwAgents) : in.Word();
  const uint32_t skill = in.Byte() % 2 ? in.Of(kGwSkills) : in.Word();
  switch (in.Byte() % 7) {
    case 0: {
      const float seconds = in.Byte() % 2 ? float(in.Byte()) / 16 : std::bit_cast<float>(in.Word());
      GameEvtAvSkillTimingRec rec{agent, skill, seconds, seconds};
      GameEvtSend<GameEvtAvSkillTiming>(&rec);
      break;
    }
    case 1: {
      GameEvtAvSkillRec rec{agent, skill};
      GameEvtSend<GameEvtAvSkillActivated>(&rec);
      break;
    }
    case 2: {
      GameEvtAvSkillRec rec{agent, skill};
      GameEvtSend<GameEvtAvSkillStopped>(&rec);
      break;
    }
    case 3: {
      GameEvtCharAgentValueRec rec{agent, skill};
      GameEvtSend<GameEvtCharAgentValue48>(&rec);
      break;
    }
    case 4: {
      GameEvtAvDamageRec rec{int32_t(in.Word()), skill};
      GameEvtSend<GameEvtAvDamage>(&rec);
      break;
    }
    case 5: {
      GameEvtAvTargetsRec rec{agent, 1, 0, 0, agent, 1};
      GameEvtSend<GameEvtAvTargets>(&rec);
      break;
    }
    default: GameEvtSend<GameEvtAgentViewDestroyed>(agent); break;
  }
}

void GwMenuStep(FrId menu, GwInput& in) {
  const FrId drop = FrGetChild(menu, 0);
  const GmCoreActionMenu* m = GmCoreActionMenuOf(menu);
  if (!drop || !m) return;
  switch (in.Byte() % 4) {
    case 0: {
      const uint32_t message = GM_CORE_MENU_SET_AGENT + in.Byte() % 4;
      std::vector<wchar> name;
      uintptr_t value = in.Of(kGwAgents);
      if (message == GM_CORE_MENU_SET_NAME) {
        name = in.Text();
        value = in.Byte() % 8 ? reinterpret_cast<uintptr_t>(name.data()) : 0;
      }
      FrSendMsg(menu, message, value, 0);
      break;
    }
    case 1:
      // A click: outside the open list it closes it, on the button it opens
      // the list, which asks for its entries.
      if (const FrId list = FrGetChild(drop, 1))
        FrDestroy(list);
      else if (const FrId button = FrGetChild(drop, 0))
        FrNotifyParent(button, 7, 0, 0);
      break;
    case 2: {
      // A choice the open list holds, as the drop menu reports it.
      if (!FrGetChild(drop, 1) || m->items.Count() == 0) break;
      const uint32_t item = m->items[in.Byte() % m->items.Count()];
      if (item != GM_CORE_ACTION_ITEM_EMPTY) FrNotifyParent(drop, 7, item, 0);
      break;
    }
    default: FrSetRect(menu, Vec2{float(in.Byte()), float(in.Byte())}, Vec2{float(in.Byte()), 24}); break;
  }
}

// The timed notices: an item of any kind with a record made from the input
// (texts, times, kinds, skills, images), handed to the hint queue as the game
// view hands them; the unlock blurb's kind stays below 4 (the game view's).
struct GwNotices {
  std::vector<std::vector<wchar>> texts;
  std::vector<GameEvtCharNotice122Rec> hints;
  std::vector<GmNotifyTextRec> notifies;
  std::vector<GameEvtCharAgentSaysNamedRec> lines;
  std::vector<GmUnlockPortraitData> portraits;
  std::vector<uint32_t> ids;
  std::vector<GmUnlockBlurbRec> unlocks;
  std::vector<GmUnlockHeroData> heroes;
  GwNotices() {
    // Records stay where they are while their items live.
    texts.reserve(kGwNoticeItems * 2), hints.reserve(kGwNoticeItems), notifies.reserve(kGwNoticeItems);
    lines.reserve(kGwNoticeItems), portraits.reserve(kGwNoticeItems), ids.reserve(kGwNoticeItems);
    unlocks.reserve(kGwNoticeItems), heroes.reserve(kGwNoticeItems);
  }
};

void GwNoticeStep(FrId queue, GmTimedNoticeStub& peers, GwNotices& n, GwInput& in) {
  if (n.hints.size() + n.notifies.size() + n.lines.size() + n.unlocks.size() >= kGwNoticeItems) return;
  auto text = [&]() -> const wchar* {
    n.texts.push_back(in.Text());
    return in.Byte() % 8 ? n.texts.back().data() : nullptr;
  };
  UiPlacementChildRec rec{0, int32_t(in.Byte()), nullptr, 0};
  switch (in.Byte() % 6) {
    case 0:
      n.hints.push_back({in.Word(), text(), in.Byte() % 2 ? 0 : in.Word(), in.Byte() % 2 ? in.Word() : 0,
                         in.Byte() % 2 ? in.Byte() % 20 : in.Word()});
      rec.proc = GmHintProcOwn, rec.data = reinterpret_cast<uintptr_t>(&n.hints.back());
      break;
    case 1:
      n.notifies.push_back({text()});
      rec.proc = GmNotifyTextProcOwn, rec.data = reinterpret_cast<uintptr_t>(&n.notifies.back());
      break;
    case 2: {
      const wchar* name = text();
      const wchar* line = text();
      n.lines.push_back({in.Of(kGwAgents), name ? name : u"", line ? line : u"", in.Byte() % 2 ? in.Word() : 0, 1});
      rec.proc = GmAgentDialogueProcOwn, rec.data = reinterpret_cast<uintptr_t>(&n.lines.back());
      break;
    }
    case 3: {
      const uint32_t kind = in.Byte() % 4;
      const void* data = nullptr;
      if (kind == 0) {
        n.heroes.push_back({in.Word(), 0, {nullptr, nullptr}, {0, 0}});
        data = &n.heroes.back();
      } else if (kind == 1) {
        n.portraits.push_back({0, text(), text(), in.Word()});
        data = &n.portraits.back();
      } else {
        n.ids.push_back(in.Byte() % 2 ? in.Of(kGwSkills) : in.Word());
        data = &n.ids.back();
      }
      n.unlocks.push_back({kind, data});
      rec.proc = GmUnlockBlurbProcOwn, rec.data = reinterpret_cast<uintptr_t>(&n.unlocks.back());
      break;
    }
    case 4: {
      // The queue's own requests: shorten, close, remove.
      const FrId shown = UiFrameQueueShown();
      if (shown && FrGetParent(shown) == queue) {
        uint32_t keep = 1;
        FrSendMsg(shown, in.Byte() % 2 ? GM_TIMED_MSG_SHORTEN : GM_TIMED_MSG_HIDE, 1, reinterpret_cast<uintptr_t>(&keep));
      }
      return;
    }
    default:
      peers.slots[in.Byte() % 8] = in.Byte() % 2 ? in.Of(kGwSkills) : in.Word();
      peers.agentSlot = in.Byte() % 2 ? 0 : in.Word();
      peers.slotWords[in.Byte() % 5] = in.Word();
      return;
  }
  FrId notice = 0;
  FrSendMsg(queue, UI_FRAME_QUEUE_MSG_ADD, reinterpret_cast<uintptr_t>(&rec), reinterpret_cast<uintptr_t>(&notice));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kGwMaxInput) return 0;
  FrFuzzWorld world;
  {
    GmViewStandIn view;
    GmWinStub w;
    w.AgentView(1);
    w.AgentView(71) = GmWinStub::View{219, 0, 6, 0, 4};
    w.heroBags[9] = 501;
    const FrId menu = view.Open(kGwMenuChild, GmCoreActionProc);
    if (!menu) abort();
    FrSetRect(menu, Vec2{100, 100}, Vec2{160, 24});
    // The HUD's skill monitors, as the game view makes them (with the icons' sheet).
    GmMonitorStub monitors;
    UiIconCreateImageList();
    const struct {
      int32_t child;
      FrProc proc;
      Vec2 at, size;
    } kGwMonitors[] = {{GM_CHILD_SKILL_WARMUP, GmSkWarmupProcOwn, {300, 200}, {300, 24}},
                       {GM_CHILD_SKILL_MONITOR, GmSkMonitorProcOwn, {500, 500}, {60, 60}},
                       {GM_CHILD_DAMAGE_MONITOR, GmDmgMonitorProcOwn, {800, 300}, {200, 160}}};
    for (const auto& m : kGwMonitors) FrSetRect(view.Open(m.child, m.proc), m.at, m.size);
    // The compass takes the markers', explored cells' and quests' events.
    const FrId compass = view.Open(int32_t(GM_CHILD_COMPASS), CompassProc);
    if (!compass) abort();
    FrSetRect(compass, Vec2{800, 0}, Vec2{200, 220});
    // The notice queues: the hint queue takes every kind of item, the blurb's
    // holds the notice blurb (it hears the notices' events).
    GmTimedNoticeStub notices;
    GwNotices noticeRecords;
    const int32_t priority = 0;
    const FrId hintQueue = view.Open(int32_t(GM_CHILD_HINT), UiFrameQueueProc, reinterpret_cast<uintptr_t>(&priority));
    const FrId blurbQueue = view.Open(int32_t(GM_CHILD_BLURB), UiFrameQueueProc, reinterpret_cast<uintptr_t>(&priority));
    if (!hintQueue || !blurbQueue) abort();
    FrSetRect(hintQueue, Vec2{300, 400}, Vec2{400, 120});
    FrSetRect(blurbQueue, Vec2{20, 400}, Vec2{260, 200});
    UiPlacementChildRec blurb{0, 0, GmBlurbProcOwn, 0};
    FrId blurbFrame = 0;
    FrSendMsg(blurbQueue, UI_FRAME_QUEUE_MSG_ADD, reinterpret_cast<uintptr_t>(&blurb), reinterpret_cast<uintptr_t>(&blurbFrame));
    GwInput in{ByteReader(data, size)};
    for (uint32_t step = 0; step < kGwSteps && !in.in.AtEnd(); ++step) {
      switch (in.Byte() % 8) {
        case 1:
          if (in.Byte() % 2) {
            GwSkillEvent(in);
            break;
          }
          [[fallthrough]];
        case 0: {
          const GameEvtRow& row = g_GameEvtRows[(in.Byte() | in.Byte() << 8) % g_GameEvtRowCount];
          GwEvent ev;
          FrBroadcastMsg(row.number, GwMakeEvent(row, in, &ev), 0);
          break;
        }
        case 2: GwMenuStep(menu, in); break;
        case 3: GwSetView(w, in); break;
        case 4: GwSetItem(w, in); break;
        case 5: GwSetSkill(w, in); break;
        case 6:
          if (in.Byte() % 2) {
            GwNoticeStep(hintQueue, notices, noticeRecords, in);
            break;
          }
          GwSetWorld(w, in);
          break;
        default: GwCallHelpers(w, in); break;
      }
      w.Take();
      TextFlushBuffers();
      // A frame: the list's layout and drawing run over what changed.
      FrFuzzWorld::Frame();
    }
    view.calls.clear();
    FrDestroy(hintQueue);
    FrDestroy(blurbQueue);
  }
  UiFrameQueueReset();
  UiIconReleaseAll();
  return 0;
}
