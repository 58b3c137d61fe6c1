// The quest log window: the quest list of groups, the detail view showing
// the chosen entry's page, the abandon button and its confirmation, and the
// program-wide open states of the groups.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Quest/QuestApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

constexpr uint32_t kQuestChildStyle = 0x20100, kQuestHeadingStyle = 0x90100, kQuestConfirmStyle = 0x89000;
constexpr uint32_t kQuestInnerStyle = 0x300, kQuestGroupsStyle = 0x380;
constexpr uint32_t kQuestHeadingColourMsg = 74, kQuestTextStyleMsg = 75, kQuestHeadingTextStyle = 8;
constexpr uint32_t kQuestHeadingGold = 0xFFFFEAB8;
constexpr uint32_t kQuestHeaderSetOpen = 72, kQuestHeaderCaption = 71;
// The confirmation's caption messages: button 5 (yes) and button 2 (no).
constexpr uint32_t kQuestConfirmYesMsg = 77, kQuestConfirmNoMsg = 73;
// The instance type where quests may be abandoned.
constexpr uint32_t kQuestAbandonInstance = 0;

uintptr_t QuestLogPtr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

QuestEntryRef QuestAsk(FrId frame, uint32_t message, uintptr_t p = 0) {
  QuestEntryRef ref{QUEST_REF_NONE, 0xFFFFFFFF};
  if (frame) FrSendMsg(frame, message, p, QuestLogPtr(&ref));
  return ref;
}

uint32_t QuestAskWord(FrId frame, uint32_t message) {
  uint32_t word = 0;
  FrSendMsg(frame, message, 0, QuestLogPtr(&word));
  return word;
}

std::u16string QuestArrayText(Array<wchar>& a) {
  return a.Count() && a.Data() ? std::u16string(a.Data()) : std::u16string();
}

// ---- Group open states ------------------------------------------------------------------
std::unordered_map<std::u16string, bool>& QuestStates() {
  static std::unordered_map<std::u16string, bool> states(8);
  return states;
}
const bool s_questStatesReset = GmWinResetRegister("QuestGroupStates", QuestGroupStatesReset);

// ---- Orders -------------------------------------------------------------------------------
std::u16string QuestGroupTitle(FrId group) {
  Array<wchar> title;
  FrSendMsg(group, QUEST_GROUP_TITLE, 0, QuestLogPtr(&title));
  return QuestArrayText(title);
}

int QuestGroupCompare(FrId a, FrId b) {
  const uint32_t ka = QuestAskWord(a, QUEST_GROUP_KIND), kb = QuestAskWord(b, QUEST_GROUP_KIND);
  if (ka != kb) return ka > kb;
  return StrCmpW(QuestGroupTitle(a).c_str(), QuestGroupTitle(b).c_str()) > 0;
}

std::u16string QuestEntryShownName(FrId entry) {
  Array<wchar> name;
  FrSendMsg(entry, QUEST_ENTRY_SHOWN_NAME, 0, QuestLogPtr(&name));
  return QuestArrayText(name);
}

int QuestEntryCompare(FrId a, FrId b) {
  const uint32_t fa = QuestAskWord(a, QUEST_ENTRY_FLAG), fb = QuestAskWord(b, QUEST_ENTRY_FLAG);
  if (fa != fb) return fa < fb;
  return StrCmpW(QuestEntryShownName(a).c_str(), QuestEntryShownName(b).c_str()) > 0;
}

int32_t QuestEntryChild(const QuestEntryRef& ref) {
  return ref.kind == QUEST_REF_QUEST ? int32_t(ref.value + 0x80000000u) : 0;
}

// The name of the current map's mission.
const wchar* QuestMissionName() {
  const uint32_t map = MsCliGetMapId();
  if (map >= CONST_MAP_COUNT) return TextFromId(1);
  return TextFromId(ConstGetMission(map)->words[MISSION_W_NAME]);
}

// ---- Group ----------------------------------------------------------------------------------
struct QuestGroupCreateRec {
  const wchar* title;
  uint32_t kind;
};

class QuestEntryGroup : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const QuestGroupCreateRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->title, "QuestEntryGroup: no creation record");
    title_ = rec->title;
    kind_ = rec->kind;
    const FrId header = FrCreate(frameId, kQuestInnerStyle, QUEST_GROUP_HEADER, UiCtlGroupHeaderProc,
                                 QuestLogPtr(title_.c_str()), nullptr);
    const FrId entries = FrCreate(frameId, kQuestInnerStyle, QUEST_GROUP_ENTRIES, CtlFrameListSelectProc, 0, nullptr);
    FrSendMsg(entries, 84, reinterpret_cast<uintptr_t>(&QuestEntryCompare), 0);
    if (!QuestGroupStatesHas(title_)) QuestGroupStatesSet(title_, true);
    const bool open = QuestGroupStatesGet(title_);
    FrSendMsg(header, kQuestHeaderSetOpen, open ? 1 : 0, 0);
    FrShow(entries, open);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == QUEST_GROUP_HEADER) {
      if (n->code == 6) {
        FrShow(Entries(), n->p1 != 0);
        FrRequestLayout(frameId);
        FrRefreshPlacement(frameId);
        EDASSERTMSG(QuestGroupStatesHas(title_), "QuestEntryGroup: the title is not in the open states");
        QuestGroupStatesSet(title_, n->p1 != 0);
      } else if (n->code == 7) {
        FrNotifyParent(frameId, 10, 0, 0);
      }
      return;
    }
    if (n->childId != QUEST_GROUP_ENTRIES) return;
    switch (n->code) {
      case CTL_NOTIFY_FLIST_ITEM: {
        const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
        if (item && item->code == 8) FrSendMsg(Entries(), 81, uint32_t(item->childId), 0);
        return;
      }
      case CTL_NOTIFY_FLIST_DESELECTED: {
        const QuestEntryRef ref = QuestAsk(CtlFrameListGetItem(Entries(), int32_t(n->p1)), QUEST_ENTRY_REF);
        FrNotifyParent(frameId, 8, QuestLogPtr(&ref), 0);
        return;
      }
      case CTL_NOTIFY_FLIST_SELECTED: {
        const FrId self = frameId;
        FrNotifyParent(self, 7, 0, 0);
        if (!FrExists(self)) return;
        const QuestEntryRef ref = QuestAsk(CtlFrameListGetItem(Entries(), int32_t(n->p1)), QUEST_ENTRY_REF);
        FrNotifyParent(self, 9, QuestLogPtr(&ref), 0);
        return;
      }
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(FrGetChild(frameId, QUEST_GROUP_HEADER), 0x130, &r, nullptr);
    if (FrIsVisible(Entries())) FrPlaceInRect(Entries(), 0x60, &r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    float h = FrGetPreferredSize(FrGetChild(frameId, QUEST_GROUP_HEADER), {rec->availWidth, 0}).y;
    if (FrIsVisible(Entries())) h += FrGetPreferredSize(Entries(), {rec->availWidth, 0}).y;
    *rec->answer = {rec->availWidth, h};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case QUEST_GROUP_CLEAR: FrSendMsg(Entries(), 86, 0, 0); return 0;
      case QUEST_GROUP_SELECT_FIRST: {
        int32_t id = 0;
        if (CtlFrameListGetSelection(Entries(), &id)) return 0;
        if (CtlFrameListStep(Entries(), CTL_FLIST_FIRST, 0, &id)) FrSendMsg(Entries(), 88, uint32_t(id), 0);
        return 0;
      }
      case QUEST_GROUP_ADD: {
        const auto* ref = reinterpret_cast<const QuestEntryRef*>(p);
        EDASSERTMSG(ref, "QuestEntryGroup: an entry without its reference");
        const int32_t child = QuestEntryChild(*ref);
        if (CtlFrameListGetItem(Entries(), child)) return 0;
        CtlFrameListAddFrame(Entries(), 0, child,
                             ref->kind == QUEST_REF_QUEST ? QuestChallengeEntryProc : QuestMissionEntryProc,
                             QuestLogPtr(ref));
        FrRequestLayout(frameId);
        FrRefreshPlacement(frameId);
        return 0;
      }
      case QUEST_GROUP_IS_EMPTY:
        EDASSERTMSG(r, "QuestEntryGroup: a null result");
        *reinterpret_cast<uint32_t*>(r) = CtlFrameListIsEmpty(Entries()) ? 1 : 0;
        return 0;
      case QUEST_GROUP_TITLE:
        EDASSERTMSG(r, "QuestEntryGroup: a null result");
        FrSendMsg(FrGetChild(frameId, QUEST_GROUP_HEADER), kQuestHeaderCaption, 0, r);
        return 0;
      case QUEST_GROUP_SELECTED: {
        EDASSERTMSG(r, "QuestEntryGroup: a null result");
        int32_t id = 0;
        *reinterpret_cast<QuestEntryRef*>(r) =
            CtlFrameListGetSelection(Entries(), &id) ? QuestAsk(CtlFrameListGetItem(Entries(), id), QUEST_ENTRY_REF)
                                                     : QuestEntryRef{QUEST_REF_NONE, 0xFFFFFFFF};
        return 0;
      }
      case QUEST_GROUP_KIND:
        EDASSERTMSG(r, "QuestEntryGroup: a null result");
        *reinterpret_cast<uint32_t*>(r) = kind_;
        return 0;
      case QUEST_GROUP_REMOVE: {
        const auto* ref = reinterpret_cast<const QuestEntryRef*>(p);
        EDASSERTMSG(ref, "QuestEntryGroup: a removal without its reference");
        const int32_t child = QuestEntryChild(*ref);
        if (CtlFrameListGetItem(Entries(), child)) {
          FrSendMsg(Entries(), 72, uint32_t(child), 0);
          FrRequestLayout(frameId);
          FrRefreshPlacement(frameId);
        }
        return 0;
      }
      case QUEST_GROUP_SELECT: {
        const auto* ref = reinterpret_cast<const QuestEntryRef*>(p);
        EDASSERTMSG(ref, "QuestEntryGroup: a selection without its reference");
        FrSendMsg(Entries(), 88, uint32_t(QuestEntryChild(*ref)), 0);
        FrNotifyParent(frameId, 7, 0, 0);
        return 0;
      }
      default: return 0;
    }
  }

 private:
  FrId Entries() const { return FrGetChild(frameId, QUEST_GROUP_ENTRIES); }
  std::u16string title_;
  uint32_t kind_ = 0;
};

// ---- Quest list -----------------------------------------------------------------------------
class QuestList : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId groups = FrCreate(frameId, kQuestGroupsStyle, QUEST_LIST_GROUPS, CtlFrameListSelectProc, 0, nullptr);
    FrSendMsg(groups, 84, reinterpret_cast<uintptr_t>(&QuestGroupCompare), 0);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrSetRect(Groups(), {0, 0}, {size[0], size[1]});
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec && rec->answer) *rec->answer = FrGetPreferredSize(Groups(), {rec->availWidth, rec->availHeight});
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != QUEST_LIST_GROUPS || n->code != CTL_NOTIFY_FLIST_ITEM || !n->p1) return;
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    switch (item->code) {
      case 8: FrNotifyParent(frameId, 6, item->p1, 0); return;
      case 9: FrNotifyParent(frameId, 7, item->p1, 0); return;
      case 10: FrSendMsg(Groups(), 81, uint32_t(item->childId), 0); return;
      default: return;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    const auto* ref = reinterpret_cast<const QuestEntryRef*>(p);
    switch (message) {
      case QUEST_LIST_ADD: {
        EDASSERTMSG(ref, "QuestList: an entry without its reference");
        if (const FrId group = GroupFor(*ref)) FrSendMsg(group, QUEST_GROUP_ADD, p, 0);
        return 0;
      }
      case QUEST_LIST_SELECTED: {
        EDASSERTMSG(r, "QuestList: a null result");
        int32_t id = 0;
        *reinterpret_cast<QuestEntryRef*>(r) = CtlFrameListGetSelection(Groups(), &id)
                                                   ? QuestAsk(CtlFrameListGetItem(Groups(), id), QUEST_GROUP_SELECTED)
                                                   : QuestEntryRef{QUEST_REF_NONE, 0xFFFFFFFF};
        return 0;
      }
      case QUEST_LIST_REMOVE: {
        EDASSERTMSG(ref, "QuestList: a removal without its reference");
        std::vector<int32_t> empty;
        int32_t id = 0;
        for (FrId g = CtlFrameListStep(Groups(), CTL_FLIST_FIRST, 0, &id); g;
             g = CtlFrameListStep(Groups(), CTL_FLIST_NEXT, id, &id)) {
          FrSendMsg(g, QUEST_GROUP_REMOVE, p, 0);
          if (QuestAskWord(g, QUEST_GROUP_IS_EMPTY)) empty.push_back(id);
        }
        for (int32_t gone : empty) {
          if (CtlFrameListGetItem(Groups(), gone)) FrSendMsg(Groups(), 72, uint32_t(gone), 0);
          keys_.erase(std::remove_if(keys_.begin(), keys_.end(), [gone](const Key& k) { return k.child == gone; }),
                      keys_.end());
        }
        return 0;
      }
      case QUEST_LIST_SELECT: {
        EDASSERTMSG(ref, "QuestList: a selection without its reference");
        if (ref->kind == QUEST_REF_NONE) {
          FrSendMsg(Groups(), 86, 0, 0);
          return 0;
        }
        const FrId group = CtlFrameListGetItem(Groups(), ChildOf(*ref, false));
        EDASSERTMSG(group, "QuestList: selecting an entry whose group does not exist");
        if (group) FrSendMsg(group, QUEST_GROUP_SELECT, p, 0);
        return 0;
      }
      default: return 0;
    }
  }

 private:
  // Groups of kinds 2 and 3 by their kind and text, child ids from 2 up.
  struct Key {
    uint32_t kind;
    std::u16string text;
    int32_t child;
  };

  FrId Groups() const { return FrGetChild(frameId, QUEST_LIST_GROUPS); }

  // The group's child id; with `make` a new one for a (kind, text) not seen; -1 for none.
  int32_t ChildOf(const QuestEntryRef& ref, bool make, QuestGroupOf* of = nullptr, std::u16string* titleOut = nullptr) {
    QuestGroupOf g{0, nullptr};
    if (ref.kind == QUEST_REF_QUEST) {
      ChCliQuestInfo info{};
      ChCliGetQuestInfo(ref.value, &info);
      // The record's first text groups the quest.
      g = QuestGroupOfFlags(info.flags, info.name);
    } else {
      EDASSERTMSG(ref.kind == QUEST_REF_MISSION, "QuestList: an entry of an unknown kind");
    }
    if (of) *of = g;
    if (titleOut) {
      switch (g.kind) {
        case 0: *titleOut = TextFormatId(QUEST_TEXT_GROUP_MISSION, 10, QuestMissionName(), 0); break;
        case 1: *titleOut = TextFromId(QUEST_TEXT_GROUP_ONE); break;
        default:
          *titleOut = TextFormatId(g.kind == 2 ? QUEST_TEXT_GROUP_TWO : QUEST_TEXT_GROUP_OTHER, 10, g.text, 0);
          break;
      }
    }
    if (g.kind < 2) return int32_t(g.kind);
    const std::u16string text = g.text ? g.text : u"";
    for (const Key& k : keys_)
      if (k.kind == g.kind && k.text == text) return k.child;
    if (!make) return -1;
    int32_t child = 2;
    while (std::any_of(keys_.begin(), keys_.end(), [child](const Key& k) { return k.child == child; })) ++child;
    keys_.push_back({g.kind, text, child});
    return child;
  }

  FrId GroupFor(const QuestEntryRef& ref) {
    QuestGroupOf g{};
    std::u16string title;
    const int32_t child = ChildOf(ref, true, &g, &title);
    if (const FrId group = CtlFrameListGetItem(Groups(), child)) return group;
    const QuestGroupCreateRec rec{title.c_str(), g.kind};
    return CtlFrameListAddFrame(Groups(), 0, child, QuestEntryGroupProc, QuestLogPtr(&rec));
  }

  std::vector<Key> keys_;
};

// ---- Window -----------------------------------------------------------------------------------
class QuestLog : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, kQuestChildStyle, QUEST_LOG_ABANDON, UiCtlBtnProc, QuestLogPtr(TextFromId(QUEST_TEXT_ABANDON)),
             u"BtnAbandon");
    FrSetHandlerFlags(Child(QUEST_LOG_ABANDON), UiCtlBtnProc, 1, 0);
    CtlViewContentRec content{0, QuestListProc, 0};
    const FrId view =
        FrCreate(frameId, kQuestChildStyle, QUEST_LOG_LIST, UiCtlViewProc, QuestLogPtr(&content), u"QuestList");
    FrAddHandler(view, UiCtlPanelProc, 0);
    Heading(QUEST_LOG_HEADING_LIST, QUEST_TEXT_LIST_HEADING, u"TxtQuests");
    Heading(QUEST_LOG_HEADING_DETAIL, QUEST_TEXT_DETAIL_HEADING, u"TxtDetail");
    FrCreate(frameId, kQuestChildStyle, QUEST_LOG_DETAIL, UiCtlViewProc, 0, u"Detail");

    uint32_t cursor = 0;
    for (uint32_t id; (id = ChCliIterTable82(&cursor)) != CH_CLI_END;) Add({QUEST_REF_QUEST, id});
    uint32_t objectives = 0;
    const bool mission = ChCliIterTable86(&objectives) != CH_CLI_END;
    if (mission) Add({QUEST_REF_MISSION, 0xFFFFFFFF});
    ChCliQuestPosition active{};
    if (ChCliFindSorted52(&active)) {
      if (!AgPosIsSet(active.marker) && mission)
        Show({QUEST_REF_MISSION, 0xFFFFFFFF}, true);
      else
        Show({QUEST_REF_QUEST, active.questId}, true);
    } else if (mission) {
      Show({QUEST_REF_MISSION, 0xFFFFFFFF}, true);
    }
    UpdateAbandon();
    for (uint32_t e : {GameEvtCharQuestAdded::kNumber, GameEvtCharQuestRemoved::kNumber,
                       GameEvtCharQuestActivated::kNumber, GameEvtCharMissionAdded::kNumber})
      FrListen(frameId, e);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case QUEST_LOG_ABANDON:
        if (n->code == 6) AskAbandon();
        return;
      case QUEST_LOG_CONFIRM:
        if (n->code == DLG_MSG_RESULT_BUTTON5) Abandon(FrGetChild(frameId, QUEST_LOG_CONFIRM));
        return;
      case QUEST_LOG_LIST: ListNotify(n); return;
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    // Insets stop at an empty rectangle: a window can be laid out smaller than its parts.
    const auto top = [](FrRect& r, float a) { r.y1 = std::max(r.y0, r.y1 - a); };
    const auto sides = [](FrRect& r, float a) {
      const float w = std::max(0.0f, r.x1 - r.x0);
      a = std::min(a, w / 2);
      r.x0 += a, r.x1 -= a;
    };
    FrRect r{0, 0, std::max(0.0f, size[0]), std::max(0.0f, size[1])};
    FrPlaceInRect(Child(QUEST_LOG_HEADING_LIST), 0x130, &r, nullptr);
    top(r, 4);
    const FrRect full = r;
    sides(r, 2);
    FrRect list = r;
    list.y0 = list.y1 - 0.4f * (list.y1 - list.y0);
    FrSizeSpec spec{0x20, 0, 80, 0, 0, 0, 0};
    FrPlaceInRect(Child(QUEST_LOG_LIST), 0x130, &list, &spec);
    // Below the list: the abandon button at the right, the detail heading at the left.
    r = full;
    r.y1 = std::max(r.y0, std::min(r.y1, spec.y));
    top(r, 4);
    const FrRect r1 = r;
    float a = 0;
    const FrId button = Child(QUEST_LOG_ABANDON);
    if (FrIsVisible(button)) {
      FrSizeSpec b{0x4, 100, 0, 0, 0, 0, 0};
      FrPlaceInRect(button, 0x98, &r, &b);
      a = std::max(0.0f, b.outHeight);
    }
    FrSizeSpec h{0, 0, 0, 0, 0, 0, 0};
    FrPlaceInRect(Child(QUEST_LOG_HEADING_DETAIL), 0x94, &r, &h);
    a = std::max(a, h.outHeight);
    r = r1;
    top(r, a + 5);
    FrPlaceInRect(Child(QUEST_LOG_DETAIL), 0x60, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtCharQuestAdded::kNumber: {
        const uint32_t id = QuestId(GameEvtRecordOf<GameEvtCharQuestAdded>(p)->questId, "added");
        if (id == CH_CLI_END) return 0;
        Add({QUEST_REF_QUEST, id});
        Show({QUEST_REF_QUEST, id}, true);
        return 0;
      }
      case GameEvtCharQuestRemoved::kNumber: {
        const uint32_t id = QuestId(GameEvtRecordOf<GameEvtCharQuestRemoved>(p)->questId, "removed");
        if (id == CH_CLI_END) return 0;
        const QuestEntryRef ref{QUEST_REF_QUEST, id};
        FrSendMsg(List(), QUEST_LIST_REMOVE, QuestLogPtr(&ref), 0);
        // The page of a quest the client no longer holds must not stay: it would read it.
        if (QuestAsk(Content(), QUEST_PAGE_REF) == ref) Show({QUEST_REF_NONE, 0xFFFFFFFF}, false);
        if (const FrId confirm = FrGetChild(frameId, QUEST_LOG_CONFIRM))
          if (QuestAsk(confirm, QUEST_CONFIRM_GET) == ref) FrDestroy(confirm);
        UpdateAbandon();
        return 0;
      }
      case GameEvtCharQuestActivated::kNumber: {
        const uint32_t id = QuestId(GameEvtRecordOf<GameEvtCharQuestActivated>(p)->questId, "activated");
        if (id != CH_CLI_END) Show({QUEST_REF_QUEST, id}, true);
        return 0;
      }
      case GameEvtCharMissionAdded::kNumber:
        Add({QUEST_REF_MISSION, 0xFFFFFFFF});
        if (QuestAsk(List(), QUEST_LIST_SELECTED).kind == QUEST_REF_NONE) Show({QUEST_REF_MISSION, 0xFFFFFFFF}, true);
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId List() const { return CtlViewGetContent(Child(QUEST_LOG_LIST)); }
  FrId Content() const { return CtlViewGetContent(Child(QUEST_LOG_DETAIL)); }

  // A quest id of an event: ids above the limit and quests the client does not hold are dropped.
  static uint32_t QuestId(uint32_t id, const char* what) {
    if (id > QUEST_ID_MAX) {
      LogMsg(2, "QuestLog: quest %u %s: id out of range", id, what);
      return CH_CLI_END;
    }
    return id;
  }

  void Heading(int32_t id, uint32_t text, const wchar* name) {
    const FrId h = FrCreate(frameId, kQuestHeadingStyle, id, CtlTextProc, QuestLogPtr(TextFromId(text)), name);
    FrSendMsg(h, kQuestTextStyleMsg, kQuestHeadingTextStyle, 0);
    FrSendMsg(h, kQuestHeadingColourMsg, kQuestHeadingGold, 0);
  }

  void Add(const QuestEntryRef& ref) { FrSendMsg(List(), QUEST_LIST_ADD, QuestLogPtr(&ref), 0); }

  void Show(const QuestEntryRef& ref, bool select) {
    const FrId self = frameId;
    if (select) FrSendMsg(List(), QUEST_LIST_SELECT, QuestLogPtr(&ref), 0);
    if (!FrExists(self)) return;
    if (QuestAsk(Content(), QUEST_PAGE_REF) == ref && (Content() || ref.kind == QUEST_REF_NONE)) return;
    const FrId detail = Child(QUEST_LOG_DETAIL);
    if (const FrId old = Content()) FrDestroy(old);
    EDASSERTMSG(ref.kind <= QUEST_REF_NONE, "QuestLog: an entry of an unknown kind");
    if (ref.kind != QUEST_REF_NONE)
      CtlViewCreateContent(detail, 0, ref.kind == QUEST_REF_QUEST ? QuestChallengeProc : QuestMissionProc,
                           QuestLogPtr(&ref));
    UpdateAbandon();
  }

  void ListNotify(const FrNotifyRec* n) {
    const auto* ref = reinterpret_cast<const QuestEntryRef*>(n->p1);
    if (n->code == 6) {
      Show({QUEST_REF_NONE, 0xFFFFFFFF}, false);
    } else if (n->code == 7) {
      EDASSERTMSG(ref, "QuestLog: a selection without its reference");
      if (!ref) return;
      const QuestEntryRef chosen = *ref;
      Show(chosen, false);
      if (chosen.kind == QUEST_REF_QUEST) {
        ChCliQuestPosition active{};
        if (!ChCliFindSorted52(&active) || active.questId != chosen.value) ChCliSetActiveQuest(chosen.value);
      } else if (chosen.kind == QUEST_REF_MISSION) {
        ChCliClearActiveQuest();
      } else {
        EDASSERTMSG(false, "QuestLog: a selection of an unknown kind");
      }
    }
  }

  void UpdateAbandon() {
    const FrId button = Child(QUEST_LOG_ABANDON);
    const QuestEntryRef ref = QuestAsk(List(), QUEST_LIST_SELECTED);
    bool shown = false, enabled = false;
    uint32_t tip = 0;
    if (ref.kind == QUEST_REF_QUEST) {
      ChCliQuestInfo info{};
      ChCliGetQuestInfo(ref.value, &info);
      if (!(info.flags & QUEST_FLAG_MISSION)) {
        shown = true;
        if (info.flags & QUEST_FLAG_KEEP)
          tip = QUEST_TEXT_NOT_ABANDONABLE;
        else if (MsCliGetInstanceType() == kQuestAbandonInstance)
          enabled = true;
        else
          tip = QUEST_TEXT_NOT_HERE;
      }
    }
    if (bool(FrIsVisible(button)) != shown) {
      FrShow(button, shown);
      FrRequestLayout(frameId);
    }
    FrEnable(button, enabled);
    if (tip) {
      const wchar* text = TextFromId(tip);
      FrSetTooltip(button, 0, UiTipTextProc, text, uint32_t((TextTermOf(text) - text) * sizeof(wchar)));
      FrSetTooltipPlacement(button, 4, 2, {0, 0});
    } else {
      FrClearTooltip(button);
    }
  }

  void AskAbandon() {
    // A map change while the log is open can leave the button enabled a moment.
    if (MsCliGetInstanceType() != kQuestAbandonInstance) {
      UpdateAbandon();
      return;
    }
    const QuestEntryRef ref = QuestAsk(List(), QUEST_LIST_SELECTED);
    const FrId dialog = UiCtlOpenMsgDialog(frameId, QUEST_LOG_CONFIRM, kQuestConfirmStyle, QuestAbandonConfirmProc,
                                           TextFromId(QUEST_TEXT_CONFIRM),
                                           {{kQuestConfirmYesMsg, QUEST_TEXT_YES}, {kQuestConfirmNoMsg, QUEST_TEXT_NO}});
    FrSendMsg(dialog, QUEST_CONFIRM_SET, QuestLogPtr(&ref), 0);
  }

  void Abandon(FrId confirm) {
    const QuestEntryRef ref = QuestAsk(confirm, QUEST_CONFIRM_GET);
    EDASSERTMSG(ref.kind == QUEST_REF_QUEST, "QuestLog: the confirmation holds no quest");
    if (ref.kind == QUEST_REF_QUEST) ChCliAbandonQuest(ref.value);
  }
};

}  // namespace

QuestGroupOf QuestGroupOfFlags(uint32_t flags, const wchar* text) {
  if (flags & QUEST_FLAG_MISSION) return {0, nullptr};
  if (flags & QUEST_FLAG_GROUP_ONE) return {1, nullptr};
  return {flags & QUEST_FLAG_GROUP_TWO ? 2u : 3u, text ? text : u""};
}

bool QuestGroupStatesHas(const std::u16string& title) { return QuestStates().count(title) != 0; }
bool QuestGroupStatesGet(const std::u16string& title) {
  auto it = QuestStates().find(title);
  return it == QuestStates().end() || it->second;
}
void QuestGroupStatesSet(const std::u16string& title, bool open) { QuestStates()[title] = open; }
void QuestGroupStatesReset() { QuestStates().clear(); }

uint32_t QuestLogWindowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<QuestLog>(msg, p1, p2);
}
uint32_t QuestListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<QuestList>(msg, p1, p2);
}
uint32_t QuestEntryGroupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<QuestEntryGroup>(msg, p1, p2);
}

// The stored reference lives packed in the handler's user-data word: kind high, value low.
uint32_t QuestAbandonConfirmProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: CtlClassSetBase(p1, UiCtlMsgDlgProc); return 0;
    case FR_MSG_ATTACH:
      if (msg->userData) *msg->userData = (uint64_t(QUEST_REF_NONE) << 32) | 0xFFFFFFFFu;
      return 0;
    case FR_MSG_DETACH: return 0;
    case QUEST_CONFIRM_GET: {
      auto* out = reinterpret_cast<QuestEntryRef*>(p2);
      EDASSERTMSG(out, "QuestAbandonConfirm: a null result");
      const uint64_t word = msg->userData ? *msg->userData : 0;
      *out = {uint32_t(word >> 32), uint32_t(word)};
      return 0;
    }
    case QUEST_CONFIRM_SET: {
      const auto* ref = reinterpret_cast<const QuestEntryRef*>(p1);
      EDASSERTMSG(ref, "QuestAbandonConfirm: a null reference");
      if (msg->userData) *msg->userData = (uint64_t(ref->kind) << 32) | ref->value;
      return 0;
    }
    default: break;
  }
  return FrCallNextProc(msg, p1, p2);
}
