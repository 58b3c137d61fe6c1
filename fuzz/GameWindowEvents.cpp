// The game windows built so far and the compass under the game-view stand-in, fed what the
// server and the content decide: every registry event with a record made
// from the input (values, texts, arrays with their counts, targets; pointers
// always valid), the core-action menu's subjects, list and choices, the
// agent views, items, skill records and title tracks the shared helpers
// read, and the helpers called as the windows call them; the trade window,
// a trade cart and an item amount dialog beside them; the game view's own event handlers
// on a host of their own. The program's own
// contracts hold (a bar slot below 8, a kind below 6, a choice the open list
// holds, a click on the button only while the list is closed); anything
// else may come. No input may fail an assertion, crash or trip a sanitizer.
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/PropApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "Client/Party/PyCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Chat/CtChatLogApi.h"
#include "Game/Windows/Chat/GmChatApi.h"
#include "Platform/Pr/PrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Game/Compass/CompassApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Dolls/GmPosseRosterApi.h"
#include "Game/Windows/Effects/GmEffectsApi.h"
#include "Game/Windows/Hud/GmAgentNameLineApi.h"
#include "Game/Windows/Hud/GmAgentStatusApi.h"
#include "Game/Windows/Hud/GmMonitorApi.h"
#include "Game/Windows/Common/GmCompanionApi.h"
#include "Game/Windows/Panels/GmHelpGuideApi.h"
#include "Game/Windows/Panels/GmCommanderApi.h"
#include "support/gameui/GmCompanionStub.h"
#include "support/gameui/GmHelpGuideStub.h"
#include "Game/Windows/Notice/GmNoticeApi.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/View/GmViewInternal.h"
#include "Ui/UiNeighbourApi.h"
#include "support/gameui/GmMonitorStub.h"
#include "support/gameui/GmMissionStub.h"
#include "Game/Windows/Hud/GmMissionApi.h"
#include "Ui/UiFrameQueueApi.h"
#include "support/gameui/GmNoticeStub.h"
#include "Game/Windows/Timed/GmTimedNoticeApi.h"
#include "Game/Windows/Trade/GmTradeApi.h"
#include "Ui/UiFrameQueueApi.h"
#include "support/gameui/GmTimedNoticeStub.h"
#include "support/gameui/GmViewStandIn.h"
#include "Ui/UiIconApi.h"
#include "support/gameui/GmWinStub.h"
#include "support/FrFuzzWorld.h"
#include "support/fakes/PrDefaultsScope.h"

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kGwMaxInput = 1 << 14;
constexpr uint32_t kGwSteps = 2048;
constexpr uint32_t kGwTextChars = 48, kGwArrayCount = 24;
constexpr int32_t kGwMenuChild = 40;
constexpr size_t kGwTimedNoticeItems = 64;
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

// The party client's records carry a pointer to its entry in a plain value
// field named "entry"; every such entry type fits the block below.
constexpr size_t kGwEntryBytes = 1024, kGwEntryInputBytes = 24;
static_assert(sizeof(PyCliFollower) <= kGwEntryBytes && sizeof(PyCliMember) <= kGwEntryBytes &&
              sizeof(PyCliNamedAgent) <= kGwEntryBytes && sizeof(PyCliSearchEntry) <= kGwEntryBytes);
static_assert(kGwEntryInputBytes <= sizeof(PyCliFollower) && kGwEntryInputBytes <= offsetof(PyCliSearchEntry, name) &&
              offsetof(PyCliNamedAgent, name) + sizeof(PyCliNamedAgent::name) > kGwEntryInputBytes);
bool GwIsEntryPointer(const GameEvtField& field) {
  return field.size == sizeof(void*) && field.name && std::strcmp(field.name, "entry") == 0;
}

uintptr_t GwMakeEvent(const GameEvtRow& row, GwInput& in, GwEvent* ev) {
  if (row.kind == GAME_EVT_KIND_VALUE) return in.Word();
  if (row.kind == GAME_EVT_KIND_NONE) return 0;
  ev->record.assign((row.recordSize + 7) / 8 + 1, 0);
  auto* base = reinterpret_cast<uint8_t*>(ev->record.data());
  for (uint32_t f = 0; f < row.fieldCount; ++f) {
    const GameEvtField& field = row.fields[f];
    if (field.kind != GAME_EVT_FIELD_VALUE) continue;
    if (GwIsEntryPointer(field)) {
      // The party client's entry, valid during the call: its leading words
      // (agent, owner, values) from the input, its names empty.
      ev->blocks.emplace_back(kGwEntryBytes / 8, 0);
      in.Fill(ev->blocks.back().data(), kGwEntryInputBytes);
      const void* entry = ev->blocks.back().data();
      std::memcpy(base + field.offset, &entry, sizeof entry);
      continue;
    }
    in.Fill(base + field.offset, field.size);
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

// The player's trade cart: the trade window's messages (any item, quantity
// and flag), its slots' questions and drops, the quantity prompt's answers
// and the item events it hears.
constexpr uint32_t kGwCartStep = 0xF0;
// Steps from this kind below the cart's feed the chat log.
constexpr uint32_t kGwChatStep = 0xE0;
constexpr int32_t kGwChatLogChild = 0x3171;
void GwCartStep(FrId cart, GwInput& in) {
  const uint32_t what = in.Byte() % 5;
  const uint32_t item = in.Byte() % 2 ? in.Of(kGwItems) : in.Word();
  switch (what) {
    case 0: FrSendMsg(cart, GM_TRADE_CART_ADD + in.Byte() % 6, item, in.Word()); return;
    case 1: {
      const FrId slot = CtlFrameListGetItem(FrGetChild(cart, GM_TRADE_CART_SLOTS), int32_t(in.Byte() % 8));
      uint32_t answer = 0;
      if (slot) FrNotifyParent(slot, GM_TRADE_SLOT_ASK_LOCKED + in.Byte() % 3, item, reinterpret_cast<uintptr_t>(&answer));
      return;
    }
    case 2:
      if (const FrId prompt = FrGetChild(cart, GM_TRADE_CART_PROMPT)) {
        GmItemSplitAnswer answer{item, in.Word()};
        FrNotifyParent(prompt, 6, reinterpret_cast<uintptr_t>(&answer), 0);
      }
      return;
    case 3: {
      GameEvtInvItemSlotRec left{in.Word(), item, in.Byte(), in.Byte()};
      GameEvtSend<GameEvtInvItemLeft>(&left);
      return;
    }
    default:
      if (in.Byte() % 2)
        GameEvtSend<GameEvtItemChanged>(item);
      else
        GameEvtSend<GameEvtUiIconItemChanged>(item);
      return;
  }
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

// The help guide's and the game-UI companions' inputs: the clients' lists
// (an alliance's names by the thousand, quests, the bar), the group refresh
// events, notes of missions and skills with any id, person reports and the
// hero slots as the game view drives them (never an eighth hero).
void GwHelpStep(GmHelpGuideStub& help, GmCompanionStub& people, GwInput& in) {
  switch (in.Byte() % 8) {
    case 0: {
      std::vector<std::u16string>& names = in.Byte() % 2 ? help.guilds : help.members;
      names.clear();
      const uint32_t count = in.Byte() % 2 ? in.Byte() : 2000 + in.Byte() * 2;
      const uint32_t seed = in.Word(), spread = 1 + in.Byte();
      for (uint32_t i = 0; i < count; ++i)
        names.push_back(std::u16string{u'N', char16_t(u'a' + (seed + i) % spread), char16_t(0x100 + i % 97)});
      GameEvtSend<GameEvtGuildDataReady>();
      break;
    }
    case 1:
      help.quests.assign(in.Byte() % 12, in.Word());
      help.missionEntry = in.Byte() % 2;
      help.instanceType = in.Byte() % 2 ? in.Byte() % 3 : in.Word();
      help.mapId = in.Byte() % 2 ? in.Byte() : in.Word();
      break;
    case 2:
      help.player = in.Byte() % 2 ? 1 : in.Word();
      help.primary = in.Word(), help.secondary = in.Byte() % 11;
      help.bar[in.Byte() % 8] = in.Byte() % 2 ? in.Of(kGwSkills) : in.Word();
      help.missions[help.mapId] = {in.Byte() % 2 ? in.Byte() % 24 : in.Word(), in.Word()};
      break;
    case 3: {
      static constexpr uint32_t kRefresh[] = {0x1000004E, 0x1000005E, 0x100000C6, 0x100000C7, 0x100000C8, 0x100000C9,
                                              0x100000CA, 0x100000CC, 0x100000D3, 0x100000D4, 0x10000149, 0x1000014D,
                                              0x10000155, 0x10000194, 0x10000195};
      const uint32_t number = in.Of(kRefresh);
      const GameEvtRow* row = GameEvtFindRow(number);
      GwEvent ev;
      if (row) FrBroadcastMsg(number, GwMakeEvent(*row, in, &ev), 0);
      break;
    }
    case 4:
      if (in.Byte() % 2) GmHelpGuideNoteMission(in.Byte() % 2 ? in.Byte() : in.Word(), in.Word());
      else GmHelpGuideNoteSkill(in.Byte() % 2 ? in.Byte() : in.Word());
      break;
    case 5: {
      const std::vector<wchar> alias = in.Text(), name = in.Text();
      const uint32_t kind = in.Byte() % 2;
      if (name.size() > 1) {
        if (in.Byte() % 2) GmPersonSetFriendAlias(kind, alias.data(), name.data());
        else GmPersonSetGuildAlias(kind, alias.data(), name.data());
      }
      GmPersonTick(in.Byte() % 2 ? float(in.Byte()) / 64 : std::bit_cast<float>(in.Word()));
      people.TakePosted();
      break;
    }
    case 6:
      // The party as the server sends it, then the game view's calls.
      if (in.Byte() % 2) people.party.clear();
      for (uint32_t n = in.Byte() % 10; n-- > 0;) people.Member(in.Byte() % 40, in.Byte() % 3 ? 0 : in.Word());
      people.openWindows = {51 + in.Byte() % 3, 91 + 3 + in.Byte() % 4};
      people.heroAgents[in.Byte() % 40] = in.Word();
      GmHeroCmdSync();
      break;
    default: {
      const uint32_t hero = in.Byte() % 40;
      uint32_t it = in.Byte() % 9;
      if (in.Byte() % 2) GmHeroCmdRemove(hero);
      else if (GmContextHeroCmdTable().Count() < GM_CONTEXT_HEROES) GmHeroCmdAdd(hero);
      GmHeroCmdNext(&it), GmHeroCmdBySlot(in.Byte() % 9), GmPartyHeroIndex(hero);
      break;
    }
  }
}

// The notices over the view: the cinematic client's and the quest events in
// any order, the map title and captions, the quest display made as the view
// makes it, the skip button and hotkey, the models' answers, and time.
constexpr uint32_t kGwNoticeEvents[] = {0x10000074, 0x10000075, 0x10000076, 0x10000077, 0x10000078, 0x10000079,
                                        0x1000007A, 0x1000007B, 0x1000007C, 0x1000008A, 0x10000029, 0x10000150,
                                        0x10000151, 0x10000152, 0x10000153, 0x10000154};
constexpr uint32_t kGwQuestSequences[] = {0x35E6AE29, 0xD08981E2, 0xEED59343, 0x36375250, 0x3000A470,
                                          0x31E4DA33, 0xEFFC3528, 0xCB8A2E7F, 0xB23844D1};

void GwNoticeStep(GmViewStandIn& view, GmNoticeStub& n, GwInput& in) {
  const FrId host = view.frame();
  switch (in.Byte() % 7) {
    case 0: {
      const uint32_t number = in.Of(kGwNoticeEvents);
      const GameEvtRow* row = GameEvtFindRow(number);
      if (!row) break;
      GwEvent ev;
      const uintptr_t record = GwMakeEvent(*row, in, &ev);
      // The view makes the quest display for the first quest event and hands it that one.
      if (number >= 0x10000150 && number <= 0x10000154 && !FrGetChild(host, int32_t(GM_CHILD_QUEST_COMPLETE))) {
        FrSetLayer(FrCreate(host, 128, int32_t(GM_CHILD_QUEST_COMPLETE), GmQuestCompleteProcOwn, 0, nullptr), 6);
        FrSendMsg(FrGetChild(host, int32_t(GM_CHILD_QUEST_COMPLETE)), number, record, 0);
        break;
      }
      FrBroadcastMsg(number, record, 0);
      break;
    }
    case 1: {
      n.map = in.Byte() % 2 ? in.Byte() % 4 * 215 + 1 : in.Word();
      n.instanceType = in.Byte() % 3;
      n.displayType = in.Byte() % 22;
      n.hallGuild = in.Byte() % 2 ? 0 : in.Word();
      n.mission.words[MISSION_W_FLAGS] = in.Byte() % 2;
      n.mission.words[MISSION_W_ZONE_CLASS] = in.Byte() % 2 ? in.Byte() % 7 : in.Word();
      n.hasEntry = in.Byte() % 2;
      n.party4 = in.Byte() % 2;
      n.flag2 = in.Byte() % 2;
      break;
    }
    case 2: {
      // A model file's sequence with any length, or none.
      const uint32_t sequence = in.Of(kGwQuestSequences);
      if (in.Byte() % 3 == 0)
        n.sequences.erase(sequence);
      else
        n.sequences[sequence] = in.Byte() % 2 ? float(in.Byte()) / 32 : std::bit_cast<float>(in.Word());
      break;
    }
    case 3: GmLabelShowMapNameOwn(host); break;
    case 4: {
      const std::vector<wchar> title = in.Text(), subtitle = in.Text();
      const GmLabelCaption caption{in.Byte() % 8 ? title.data() : nullptr, in.Byte() % 2 ? subtitle.data() : nullptr,
                                   in.Byte(), std::bit_cast<float>(in.Word()), in.Word()};
      GmLabelCreateOwn(host, int32_t(GM_CHILD_TITLE_LABEL), &caption);
      break;
    }
    case 5: {
      // The skip button's click, or the letterbox key.
      const FrId cinematic = FrGetChild(host, int32_t(GM_CHILD_CINEMATIC));
      if (const FrId skip = cinematic ? FrGetChild(cinematic, GM_CINE_CHILD_SKIP) : 0; skip && in.Byte() % 2) {
        FrSendMsg(skip, 70, 0, 0);
        break;
      }
      const EvtKeyData key{GM_CINE_HOTKEY, 0, EVT_MOD_CTRL | EVT_MOD_SHIFT};
      EvtDispatchEvent(EvtGetContext(), EVT_KEY_DOWN, sizeof key, &key, false, false);
      EvtDispatchEvent(EvtGetContext(), EVT_KEY_UP, sizeof key, &key, false, false);
      break;
    }
    default: {
      // Time passes: timers of labels, subtitles and models fire.
      const uint32_t ms = 100 + in.Byte() * 20;
      EvtDispatchEvent(EvtGetContext(), EVT_TICK, sizeof ms, &ms, false, false);
      EvtDispatchEvent(EvtGetContext(), EVT_DRAW, sizeof ms, &ms, false, false);
      break;
    }
  }
  n.Take();
}

// The server's side of the compass's markers: the explored-cell grid at any
// announced size (taken, or refused when the client does not take it),
// cells uncovered in and beyond it, and markers shown by the grid or always,
// anywhere on or off the map.
void GwCompassWorld(GwInput& in) {
  switch (in.Byte() % 3) {
    case 0: {
      const uint32_t dims[2] = {in.Byte() % 2 ? 32 * (in.Byte() % 40) : in.Word(),
                                in.Byte() % 2 ? in.Byte() * 4 : in.Word()};
      ChCliGridBegin(dims, in.Byte() % 2 ? in.Byte() % 65 : in.Word());
      uint32_t words[16];
      in.Fill(words, sizeof words);
      ChCliGridData(16, words);
      break;
    }
    case 1: {
      const uint32_t cell[2] = {in.Byte() % 2 ? in.Byte() : in.Word(), in.Byte() % 2 ? in.Byte() : in.Word()};
      ChCliGridUncover(cell);
      break;
    }
    default: {
      const float x = float(int16_t(in.Byte() | in.Byte() << 8)) * 4, y = float(int16_t(in.Byte() | in.Byte() << 8)) * 4;
      const MsgPoint at{x, y, 0, 0};
      ChCliMarkerSet(in.Byte() % 2 ? 1 + in.Byte() % 40 : in.Word(), &at, in.Byte() % 4, in.Byte() % 4, 0, nullptr);
      break;
    }
  }
}

// The timed notices: an item of any kind with a record made from the input
// (texts, times, kinds, skills, images), handed to the hint queue as the game
// view hands them; the unlock blurb's kind stays below 4 (the game view's).
struct GwTimedNotices {
  std::vector<std::vector<wchar>> texts;
  std::vector<GameEvtCharNotice122Rec> hints;
  std::vector<GmNotifyTextRec> notifies;
  std::vector<GameEvtCharAgentSaysNamedRec> lines;
  std::vector<GmUnlockPortraitData> portraits;
  std::vector<uint32_t> ids;
  std::vector<GmUnlockBlurbRec> unlocks;
  std::vector<GmUnlockHeroData> heroes;
  GwTimedNotices() {
    // Records stay where they are while their items live.
    texts.reserve(kGwTimedNoticeItems * 2), hints.reserve(kGwTimedNoticeItems), notifies.reserve(kGwTimedNoticeItems);
    lines.reserve(kGwTimedNoticeItems), portraits.reserve(kGwTimedNoticeItems), ids.reserve(kGwTimedNoticeItems);
    unlocks.reserve(kGwTimedNoticeItems), heroes.reserve(kGwTimedNoticeItems);
  }
};

void GwTimedNoticeStep(FrId queue, GmTimedNoticeStub& peers, GwTimedNotices& n, GwInput& in) {
  if (n.hints.size() + n.notifies.size() + n.lines.size() + n.unlocks.size() >= kGwTimedNoticeItems) return;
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

// The game view's own handlers on a host frame of their own (the windows
// they open and close are theirs, not the harness's): any registry event with
// a record from the input (its first word often an agent of the set, ids of
// 65,536 and above among them), for a player or an observer, in or out of
// developer mode.
uint32_t GwViewHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }

void GwViewEvent(FrId host, GwInput& in) {
  MsCliContext* ms = MsCliGetContext();
  switch (in.Byte() % 8) {
    case 0: ms->instanceFlags ^= MS_CLI_FLAG_OBSERVING; return;
    case 1: ms->instanceFlags ^= MS_CLI_FLAG_PATH_2; return;
    default: break;
  }
  const GameEvtRow& row = g_GameEvtRows[(in.Byte() | in.Byte() << 8) % g_GameEvtRowCount];
  // The template manager asks to be opened only while it is closed.
  if (row.number == GameEvtGmTemplateManage::kNumber && GmViewFindWindow(host, 50)) return;
  GwEvent ev;
  uintptr_t record = GwMakeEvent(row, in, &ev);
  // Other pointer-sized plain value fields point at a zeroed block: the
  // clients never send others.
  if (row.kind == GAME_EVT_KIND_RECORD)
    for (uint32_t f = 0; f < row.fieldCount; ++f)
      if (row.fields[f].kind == GAME_EVT_FIELD_VALUE && row.fields[f].size == sizeof(void*) &&
          !GwIsEntryPointer(row.fields[f])) {
        ev.blocks.emplace_back(32, 0);
        const void* zeroed = ev.blocks.back().data();
        std::memcpy(reinterpret_cast<uint8_t*>(record) + row.fields[f].offset, &zeroed, sizeof zeroed);
      }
  const uint32_t agent = in.Byte() % 2 ? in.Of(kGwAgents) : 0x10000 + in.Byte();
  if (row.kind == GAME_EVT_KIND_VALUE && in.Byte() % 2) record = agent;
  // A first word that counts an array stays the array's length: no client
  // sends a record whose count disagrees with its array.
  bool firstCounts = false;
  for (uint32_t f = 0; f < row.fieldCount; ++f)
    firstCounts |= row.fields[f].kind == GAME_EVT_FIELD_ARRAY && row.fields[f].countOffset == 0;
  const bool agentFirst = row.kind == GAME_EVT_KIND_RECORD && row.fieldCount && row.fields[0].offset == 0 &&
                          row.fields[0].kind == GAME_EVT_FIELD_VALUE && row.fields[0].size == sizeof agent &&
                          !firstCounts;
  if (agentFirst && in.Byte() % 2)
    std::memcpy(reinterpret_cast<void*>(record), &agent, sizeof agent);
  // The program opens the template manager in modes 0 to 2 only (skills,
  // equipment, the page shown last); a larger one is its own misuse.
  if (row.number == GameEvtGmTemplateManage::kNumber)
    reinterpret_cast<GameEvtGmTemplateManageRec*>(record)->mode %= 3;
  GmViewOnGameEvent(host, row.number, record, in.Byte() % 2 ? in.Word() : 0);
}

// The mission windows' neighbours: experience anywhere against any bounds,
// progress items known or not, named or not, with any fill, rate and pips
// (a byte, as the wire has them), the party's flags, the mission clock and
// the map whose bars glide; then one of the windows' events.
constexpr uint32_t kGwMissionEvents[] = {0x10000116, 0x1000012B, 0x1000012E, 0x1000013B, 0x10000091, 0x10000092,
                                         0x10000188, 0x100000AC, 0x100000AD, 0x100000AE, 0x1000002E, 0x10000066};
void GwMissionStep(GmMissionStub& m, GwInput& in) {
  switch (in.Byte() % 4) {
    case 0:
      m.xp = in.Word(), m.level = in.Byte();
      m.lower = in.Byte() % 2 ? in.Word() : 0;
      m.upper = in.Byte() % 4 ? in.Word() : GM_LEVEL_TOP;
      break;
    case 1: {
      const uint32_t id = in.Byte() % 8;
      if (in.Byte() % 4 == 0) {
        m.items.erase(id);
        break;
      }
      GmMissionStub::Item& item = m.items[id];
      item.name = in.Byte() % 2 ? std::u16string(TextFromId(500 + id)) : std::u16string();
      item.tip = in.Byte() % 2 ? std::u16string(TextFromId(600 + id)) : std::u16string();
      item.fill = in.Byte() % 2 ? float(in.Byte()) / 255 : std::bit_cast<float>(in.Word());
      item.rate = std::bit_cast<float>(in.Word());
      item.pips = int8_t(in.Byte());
      break;
    }
    case 2:
      m.flag6 = in.Byte() % 2, m.flag7 = in.Byte() % 2, m.party = in.Byte() % 2, m.hasLeader = in.Byte() % 4 != 0;
      m.map = in.Byte() % 2 ? GM_PROGRESS_SPRING_MAP : in.Word();
      m.clockMs = in.Word(), m.instanceType = in.Byte() % 3, m.mapKind = in.Byte() % 8;
      break;
    default: {
      const GameEvtRow* row = GameEvtFindRow(in.Of(kGwMissionEvents));
      if (!row) break;
      GwEvent ev;
      FrBroadcastMsg(row->number, GwMakeEvent(*row, in, &ev), 0);
      break;
    }
  }
}

}  // namespace

// The commanders: the agent commander told any agent, a pet commander's
// buttons carrying out their commands (the press is the framework's).
void GwCommanderStep(const GmViewStandIn& view, GwInput& in) {
  const FrId agentCmd = FrGetChild(view.frame(), int32_t(GM_CHILD_WINDOW_FIRST));
  const FrId petCmd = FrGetChild(view.frame(), int32_t(GM_CHILD_WINDOW_FIRST) + 30);
  if (in.Byte() % 2) {
    if (agentCmd) FrSendMsg(agentCmd, GM_ACMD_MSG_AGENT, in.Byte() % 2 ? in.Of(kGwAgents) : in.Word(), 0);
  } else if (petCmd) {
    FrSendMsg(FrGetChild(petCmd, GM_PCMD_CHILD_ATTACK + int32_t(in.Byte() % 3)), GM_PCMD_MSG_COMMAND, 0, 0);
  }
}

// The HUD's agent name line, status dots and bundle button: the line set by
// agent or character number, its colour word, flags, suspension, a name and
// professions of any values, the frames at any size (the name line's name
// may get no room), and the events they follow for any agent; the counter,
// morale, effect and special-value events from which the effects strips make
// their value icons and the special zone effect's icon.
constexpr int32_t kGwNameLineChild = 0x3500, kGwDotsChild = 0x3501, kGwRosterChild = 0x3502;
constexpr uint32_t kGwHudEvents[] = {0x10000007, 0x10000009, 0x1000000A, 0x10000014, 0x1000001D,
                                     0x1000001E, 0x10000031, 0x10000032, 0x10000046, 0x10000047,
                                     0x10000055, 0x1000006C, 0x10000154};

// The chat log: the four chat events on any channel (texts as they come,
// encoded or not), its two states, the channel filters and time stamps.
void GwChatStep(FrId log, GwInput& in) {
  const uint32_t channel = in.Byte() % 17;
  const std::vector<wchar> text = in.Text(), other = in.Text();
  switch (in.Byte() % 6) {
    case 0: {
      GameEvtCommTextRec rec{channel, text.data()};
      FrBroadcastMsg(GameEvtCommText::kNumber, reinterpret_cast<uintptr_t>(&rec), 0);
      break;
    }
    case 1: {
      GameEvtCharChatAgentRec rec{channel, text.data(), other.data(), in.Of(kGwAgents), in.Byte() % 2};
      FrBroadcastMsg(GameEvtCharChatAgent::kNumber, reinterpret_cast<uintptr_t>(&rec), 0);
      break;
    }
    case 2: {
      const std::vector<wchar> suffix = in.Byte() % 2 ? in.Text() : std::vector<wchar>{0};
      GameEvtCharChatNamedRec rec{channel, text.data(), other.data(), suffix.data()};
      FrBroadcastMsg(GameEvtCharChatNamed::kNumber, reinterpret_cast<uintptr_t>(&rec), 0);
      break;
    }
    case 3: {
      GameEvtCharChatPlayerRec rec{channel, text.data(), in.Byte() % 2 ? in.Byte() : in.Word()};
      FrBroadcastMsg(GameEvtCharChatPlayer::kNumber, reinterpret_cast<uintptr_t>(&rec), 0);
      break;
    }
    case 4: FrSendMsg(log, 70, in.Byte() % 2, 0); break;
    default: {
      const uint32_t id = in.Byte() % 2 ? 86 : 4 + in.Byte() % 7;
      PrSetBool(id, PrGetBool(id) ? 0 : 1);
      break;
    }
  }
}

void GwHudStep(const GmViewStandIn& view, GwInput& in) {
  const FrId name = FrGetChild(view.frame(), kGwNameLineChild), dots = FrGetChild(view.frame(), kGwDotsChild);
  if (!name || !dots) return;
  switch (in.Byte() % 6) {
    case 0:
      FrSendMsg(name, in.Byte() % 2 ? GM_NAME_LINE_MSG_AGENT : GM_NAME_LINE_MSG_CHARACTER,
                in.Byte() % 2 ? in.Of(kGwAgents) : in.Word(), 0);
      break;
    case 1: {
      const uint32_t word = in.Word();
      FrSendMsg(name, GM_NAME_LINE_MSG_COLOUR, reinterpret_cast<uintptr_t>(&word), 0);
      FrSendMsg(name, GM_NAME_LINE_MSG_FLAGS, in.Word(), 0);
      FrSendMsg(name, GM_NAME_LINE_MSG_ACTIVE, in.Byte() % 2, 0);
      break;
    }
    case 2: {
      const std::vector<wchar> text = in.Text();
      FrSendMsg(name, GM_NAME_LINE_MSG_NAME, reinterpret_cast<uintptr_t>(TextEncodedOrLiteral(text.data())), 0);
      const GmNameLineProfessions rec{in.Byte() % 2 ? in.Byte() % 12 : in.Word(), in.Byte() % 2 ? in.Byte() % 12 : in.Word(),
                                      in.Byte() % 2 ? -1 : int32_t(in.Word())};
      FrSendMsg(name, GM_NAME_LINE_MSG_PROFESSIONS, reinterpret_cast<uintptr_t>(&rec), 0);
      break;
    }
    case 3: FrSendMsg(dots, GM_STATUS_DOT_MSG_AGENT, in.Byte() % 2 ? in.Of(kGwAgents) : in.Word(), 0); break;
    case 4: {
      const FrId frame = in.Byte() % 2 ? name : dots;
      FrSetRect(frame, Vec2{20, 300}, Vec2{float(in.Byte()), float(in.Byte() % 48)});
      break;
    }
    default: {
      const uint32_t number = in.Of(kGwHudEvents);
      const GameEvtRow* row = GameEvtFindRow(number);
      GwEvent ev;
      if (row) FrBroadcastMsg(number, GwMakeEvent(*row, in, &ev), 0);
      break;
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kGwMaxInput) return 0;
  FrFuzzWorld world;
  {
    // The game view's windows keep their placements in the preferences.
    PrDefaultsScope prefs;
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
    // The effects strips of the player (effects, upkeeps) and of a hero.
    const struct {
      uint32_t child, style, agent;
      Vec2 at;
    } kGwStrips[] = {{GM_CHILD_EFFECTS, 0x1000, 1, {8, 700}},
                     {GM_CHILD_SKILL_UPKEEP, 0x3000, 1, {320, 60}},
                     {0x3400, 0x4100, 9, {600, 60}}};
    for (const auto& strip : kGwStrips) {
      const FrId made = view.Open(int32_t(strip.child), GmEffectProcOwn, 0, strip.style);
      FrSetRect(made, strip.at, Vec2{300, 32});
      FrSendMsg(made, GM_EFFECT_MSG_AGENT, strip.agent, 0);
    }
    // The compass takes the markers', explored cells' and quests' events.
    const FrId compass = view.Open(int32_t(GM_CHILD_COMPASS), CompassProc);
    if (!compass) abort();
    FrSetRect(compass, Vec2{800, 0}, Vec2{200, 220});
    // The help guide open, and the game-UI context with its companions.
    GmHelpGuideStub help;
    GmCompanionStub people;
    GmContextConstruct();
    GmHelpGuideContextCreate();
    const FrId guide = view.Open(GM_CHILD_WINDOW_FIRST + 16, HelpGuideProc);
    if (!guide) abort();
    FrSetRect(guide, Vec2{300, 300}, Vec2{256, 256});
    GmNoticeStub notices;
    FrSetLayer(view.Open(int32_t(GM_CHILD_CINEMATIC), GmCinematicEffectsProcOwn, 0, 0x80), 5);
    // The trade window in its trading form and an item amount dialog take the
    // trade and item events (either may close itself on one).
    const GameEvtTradeOpenedRec trade{0, 4};
    view.Open(int32_t(GM_CHILD_WINDOW_FIRST) + 53, DlgTradeProc, reinterpret_cast<uintptr_t>(&trade));
    const GmItemSplitRec split{kGwItems[0], nullptr, nullptr};
    view.Open(int32_t(GM_CHILD_ITEM_AMOUNT), GmItemSplitProc, reinterpret_cast<uintptr_t>(&split));
    const FrId cart = view.Open(0x3170, GmTradeCartProc, 0, 0x300);
    if (!cart) abort();
    FrSetRect(cart, Vec2{20, 100}, Vec2{400, 100});
    // The notice queues: the hint queue takes every kind of item, the blurb's
    // holds the notice blurb (it hears the notices' events).
    GmTimedNoticeStub timed;
    GwTimedNotices timedRecords;
    const int32_t priority = 0;
    const FrId hintQueue = view.Open(int32_t(GM_CHILD_HINT), UiFrameQueueProc, reinterpret_cast<uintptr_t>(&priority));
    const FrId blurbQueue = view.Open(int32_t(GM_CHILD_BLURB), UiFrameQueueProc, reinterpret_cast<uintptr_t>(&priority));
    if (!hintQueue || !blurbQueue) abort();
    FrSetRect(hintQueue, Vec2{300, 400}, Vec2{400, 120});
    FrSetRect(blurbQueue, Vec2{20, 400}, Vec2{260, 200});
    UiPlacementChildRec blurb{0, 0, GmBlurbProcOwn, 0};
    FrId blurbFrame = 0;
    FrSendMsg(blurbQueue, UI_FRAME_QUEUE_MSG_ADD, reinterpret_cast<uintptr_t>(&blurb), reinterpret_cast<uintptr_t>(&blurbFrame));
    // The game view's module state as a new view starts it, with the labels it starts.
    GmViewMutableState() = GmViewState{};
    GmViewTestForgetDev();
    AtInitialize();
    const FrId viewHost = FrCreate(FrGetRoot(), 128, 7, GwViewHostProc, 0, nullptr);
    if (!viewHost) abort();
    FrSetRect(viewHost, Vec2{0, 0}, Vec2{1024, 768});
    // The commander of hero 9 and the player's pet commander (either may
    // close itself on a pet event).
    const FrId commander = view.Open(int32_t(GM_CHILD_WINDOW_FIRST), AgentCommanderProc);
    FrSetRect(commander, Vec2{300, 600}, Vec2{300, 80});
    FrSendMsg(commander, GM_ACMD_MSG_AGENT, 9, 0);
    FrSetRect(view.Open(int32_t(GM_CHILD_WINDOW_FIRST) + 30, PetCommanderProc, 1), Vec2{300, 500}, Vec2{240, 60});
    // The mission status window (its placement container and content), the
    // mission progress and level progress windows, as the game view makes them.
    GmMissionStub mission;
    mission.leader = TextFromId(300);
    const FrId status = view.Open(int32_t(GM_CHILD_MISSION_STATUS), UiPlacementContainerProc);
    FrSetRect(status, Vec2{312, 644}, Vec2{400, 28});
    UiPlacementChildRec statusContent{0, 0, GmMissionStatusProcOwn, 0};
    FrSendMsg(status, UI_PLACEMENT_MSG_CREATE, reinterpret_cast<uintptr_t>(&statusContent), 0);
    FrSetRect(view.Open(int32_t(GM_CHILD_MISSION_PROGRESS), GmMissionProgressProcOwn), Vec2{8, 600}, Vec2{260, 40});
    FrSetRect(view.Open(int32_t(GM_CHILD_LEVEL_PROGRESS), GmLevelProgressProcOwn), Vec2{8, 650}, Vec2{260, 28});
    // The HUD's name line (as the status control makes it for a character), status dots and bundle button.
    FrSetRect(view.Open(kGwNameLineChild, GmAgentNameLineProc, 0, GM_NAME_LINE_STYLE_CHARACTER), Vec2{20, 300},
              Vec2{180, 20});
    FrSetRect(view.Open(kGwDotsChild, GmAgentStatusDotProc), Vec2{200, 300}, Vec2{60, 16});
    FrSetRect(view.Open(int32_t(GM_CHILD_BUNDLE), GmBundleProc), Vec2{20, 330}, Vec2{160, 28});
    // A posse roster: party events rebuild and change its portraits (agent dolls, as in the commanders).
    FrSetRect(view.Open(kGwRosterChild, GmPosseRosterProc), Vec2{20, 360}, Vec2{360, 68});
    // The chat log over the chat client's history (empty at first).
    CtChatLogCreate();
    const FrId chatLog = view.Open(kGwChatLogChild, GmChatLogProc);
    FrSetRect(chatLog, Vec2{8, 40}, Vec2{300, 160});
    GwInput in{ByteReader(data, size)};
    for (uint32_t step = 0; step < kGwSteps && !in.in.AtEnd(); ++step) {
      const uint32_t kind = in.Byte();
      if (kind >= kGwChatStep && kind < kGwCartStep) {
        GwChatStep(chatLog, in);
        TextFlushBuffers();
        FrFuzzWorld::Frame();
        continue;
      }
      if (kind >= kGwCartStep) {
        if (FrExists(cart)) GwCartStep(cart, in);
        w.Take();
        FrFuzzWorld::Frame();
        continue;
      }
      switch (kind % 14) {
        case 13: GwHudStep(view, in); break;
        case 11: GwCommanderStep(view, in); break;
        case 12: GwMissionStep(mission, in); break;
        case 8: GwHelpStep(help, people, in); break;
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
          if (in.Byte() % 4 == 0) {
            GwCompassWorld(in);
            break;
          }
          GwSetWorld(w, in);
          break;
        case 7: GwNoticeStep(view, notices, in); break;
        case 9: GwTimedNoticeStep(hintQueue, timed, timedRecords, in); break;
        case 10: GwViewEvent(viewHost, in); break;
        default: GwCallHelpers(w, in); break;
      }
      w.Take();
      TextFlushBuffers();
      // A frame: the list's layout and drawing run over what changed.
      FrFuzzWorld::Frame();
    }
    view.calls.clear();
    FrDestroy(chatLog);
    CtChatLogDestroy();
    AtShutdown();
    FrDestroy(viewHost);
    // The notices' models are the stub's, so their frames go while it lives.
    for (uint32_t child : {GM_CHILD_QUEST_COMPLETE, GM_CHILD_CINEMATIC})
      if (const FrId frame = FrGetChild(view.frame(), int32_t(child))) FrDestroy(frame);
    GmLabelFadeAllOwn();
    FrDestroy(guide);
    GmContextDestroy();
    FrDestroy(hintQueue);
    FrDestroy(blurbQueue);
  }
  UiFrameQueueReset();
  UiIconReleaseAll();
  return 0;
}
