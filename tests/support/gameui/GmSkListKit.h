#pragma once
// The skill list suites' fixture: the skill icon kit with the mission
// client on a map, the player as number 1 on agent kOwn, heroes and
// attribute records made on demand, default preferences, and the skill list
// contexts emptied after each test.
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/gameui/GmSkListOwner.h"
#include "support/gameui/GmUiSpy.h"

#include <memory>
#include <string>
#include <vector>

// The n-th skill (from id 1) of the constant table that fits; 0 when none.
template <class F>
uint32_t GmSkListPick(F fits, uint32_t nth = 0) {
  for (uint32_t id = 1; id <= GM_SKIMG_SKILL_MAX; ++id)
    if (fits(*ConstGetSkill(id)) && nth-- == 0) return id;
  return 0;
}

class GmSkListKit : public GmSkIconKit {
 protected:
  static constexpr uint32_t kOwn = 30;

  void SetUp() override {
    MsCliStartup();  // the context's mission client is made with the context
    GmSkIconKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    MsCliContext* ms = MsCliGetContext();
    ms->mapId = 1;
    ms->playerNumber = 1;
    GmSkListOwnPlayer(kOwn);
  }
  void TearDown() override {
    if (list_ && FrExists(list_)) FrDestroy(list_);
    GmSkListForgetOwners();
    prefs_.reset();
    GmSkIconKit::TearDown();
  }
  // A list under a parent (scripted procedure 0) that keeps the list's
  // notifications and answers the drag questions; `size` at (10, 10).
  FrId MakeList(uint32_t style = 0, Vec2 size = {300, 500}) {
    parent_ = Create(view().frame(), 0);
    FrSetRect(parent_, {0, 0}, {1024, 768});
    Script(0, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) -> uint32_t {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      std::string line = std::to_string(rec->code);
      if (rec->code == GM_SKLIST_NOTIFY_SELECTION) {
        const auto* sel = reinterpret_cast<const GmSkListRecord*>(rec->p1);
        line += " " + std::to_string(sel->skill) + " " + std::to_string(sel->flags);
      }
      if (rec->code == GM_SKLIST_NOTIFY_MAY_DRAG) {
        *reinterpret_cast<uint32_t*>(rec->p1) = mayDrag;
        if (destroyOnAsk) FrDestroy(list_);
      }
      if (rec->code == GM_SKLIST_NOTIFY_DRAG_SIZE) *reinterpret_cast<Vec2*>(rec->p1) = dragSize;
      notices.push_back(line);
      return 0;
    });
    list_ = FrCreate(parent_, style, 3, GmCtlSkListProc, 0, nullptr);
    FrSetRect(list_, {10, 10}, size);
    Frame();
    return list_;
  }
  FrId list() const { return list_; }
  FrId Kid(int32_t child) const { return FrGetChild(list_, child); }
  FrId GroupList() const { return CtlViewGetContent(Kid(GM_SKLIST_CHILD_VIEW)); }
  void Add(uint32_t skill, uint32_t flags = 0) {
    const GmSkListRecord rec{skill, flags};
    FrSendMsg(list_, GM_SKLIST_ADD, reinterpret_cast<uintptr_t>(&rec), 0);
  }
  // The groups in view order, each "header:id,id" with its entries' item ids
  // in order (the header as the text spy shows it).
  std::string Groups() const {
    std::string out;
    for (FrId g = CtlFrameListStep(GroupList(), CTL_FLIST_FIRST, 0, nullptr); g;
         g = CtlFrameListStep(GroupList(), CTL_FLIST_NEXT, FrGetChildId(g), nullptr)) {
      Array<wchar> header;
      FrSendMsg(g, GM_SKGROUP_HEADER, 0, reinterpret_cast<uintptr_t>(&header));
      out += (out.empty() ? "" : " | ") + GmTextSpy(header.Data()) + ":";
      const FrId entries = FrGetChild(g, GM_SKGROUP_CHILD_ENTRIES);
      bool first = true;
      for (FrId e = CtlFrameListStep(entries, CTL_FLIST_FIRST, 0, nullptr); e;
           e = CtlFrameListStep(entries, CTL_FLIST_NEXT, FrGetChildId(e), nullptr))
        out += (first ? "" : ",") + std::to_string(FrGetChildId(e)), first = false;
    }
    return out;
  }
  GmSkListRecord Selected() const {
    GmSkListRecord rec{99, 99};
    FrSendMsg(list_, GM_SKLIST_SELECTION, reinterpret_cast<uintptr_t>(&rec), 0);
    return rec;
  }
  // The entry frame of an item id, searched in every group.
  FrId Entry(uint32_t id) const {
    for (FrId g = CtlFrameListStep(GroupList(), CTL_FLIST_FIRST, 0, nullptr); g;
         g = CtlFrameListStep(GroupList(), CTL_FLIST_NEXT, FrGetChildId(g), nullptr))
      if (const FrId e = CtlFrameListGetItem(FrGetChild(g, GM_SKGROUP_CHILD_ENTRIES), int32_t(id))) return e;
    return 0;
  }
  // Delivers a decoded name to an entry (value 0: it re-sorts).
  static void Name(FrId entry, const char16_t* name, uint32_t value = 0) {
    const FrDecodedTextRec rec{value, name};
    FrSendToTop(&FrGetRecord(entry)->handlers, FR_MSG_TEXT_READY, reinterpret_cast<uintptr_t>(&rec), 0);
  }

  std::vector<std::string> notices;
  uint32_t mayDrag = 1;
  bool destroyOnAsk = false;
  Vec2 dragSize{40, 30};

  // An activated hero on `agent`, after those already there.
  static void Hero(uint32_t hero, uint32_t agent) {
    ChCliActiveHero h{};
    h.heroId = hero;
    h.agentId = agent;
    ChCliGetContext()->heroes.active.Add(h);
  }
  // The agent's attribute at `rank` (0: listed without it); makes its record first.
  static void Attribute(uint32_t agent, uint32_t attribute, uint32_t rank) {
    ChCliContext* c = ChCliGetContext();
    if (!ChCliHasAttributeRecord(agent)) c->ChCliAttribCreate(agent, 0, 0);
    c->ChCliAttribMsg60(agent, attribute, rank, rank);
  }

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
  FrId parent_ = 0, list_ = 0;
};
