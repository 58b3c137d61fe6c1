#pragma once
// The template pieces' fixture: the PvP kit's player (agent 30, profession
// 1, flag 11) and hero Kai (agent 41, profession 6), a stand-in answer to
// the "is template window i open" query (0x100001B5) and the open and code
// requests the pieces broadcast (0x100001B6 to 0x100001B9) kept as text.
// With `openWindows` set, the requests also open their windows as the game
// view does: a code request (0x100001B9) closes an open code window of its
// kind and opens a fresh one; a load or save request (0x100001B6, 0x100001B8)
// opens its window unless one of the kind is open.
//
//   class MenuTest : public GmTemplatesKit {};
//   TEST_F(MenuTest, X) {
//     windowOpen[2] = true;
//     FrId menu = Menu(kGmVendorKitOwnAgent, 1);
//     EXPECT_EQ(Items(menu), ...);
//   }
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Templates/TemplatesApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/gameui/GmPvpKit.h"

#include <algorithm>
#include <string>
#include <vector>

class GmTemplatesKit : public GmPvpKit {
 protected:
  void SetUp() override {
    GmPvpKit::SetUp();
    Current() = this;
    listener_ = FrCreate(0, 0, 902, Proc, 0, nullptr);
    for (uint32_t e : {GameEvtGmTemplateQuery::kNumber, GameEvtGmTemplateLoad::kNumber, GameEvtGmTemplateSave::kNumber,
                       GameEvtGmTemplateManage::kNumber, GameEvtGmTemplateCode::kNumber})
      FrListen(listener_, e);
  }
  void TearDown() override {
    if (FrExists(listener_)) FrDestroy(listener_);
    Current() = nullptr;
    GmPvpKit::TearDown();
  }

  // A storage menu under the view for the agent and kind.
  FrId Menu(uint32_t agent, uint32_t kind) {
    const FrId menu = view().Open(60, TemplatesStorageMenuProc);
    FrSendMsg(menu, TEMPLATES_MENU_MSG_KIND, kind, 0);
    FrSendMsg(menu, TEMPLATES_MENU_MSG_AGENT, agent, 0);
    FrSetRect(menu, {10, 10}, {23, 23});
    Frame();
    return menu;
  }
  // The list's caption names the run's own home folder, and the list wraps
  // that path again whenever it takes a new width: a fixed text stands in
  // once the list is placed, so a picture does not change with the length
  // of the build's path. Draw again after it.
  static void FixCaption(FrId list, const wchar* text) {
    TextArray caption(64);
    TextArrayAppendIdFormat(&caption, 8, 7, text, 0);
    CtlTextSetText(FrGetChild(list, TEMPLATES_LIST_CHILD_CAPTION), caption.Data());
  }
  // The drop menu's list opened as a click on its button does.
  static void OpenList(FrId menu) {
    const FrId drop = FrGetChild(menu, 0);
    FrNotifyParent(FrGetChild(drop, 0), 7, 0, 0);
  }
  // The items of the open list: value, then "-" when disabled.
  static std::vector<std::string> Items(FrId menu) {
    std::vector<std::string> out;
    const FrId list = FrGetChild(FrGetChild(menu, 0), 1);
    if (!list) return out;
    // The entries are the list's children in the order they were added.
    for (FrId e = FrGetRelative(list, 1, 0); e; e = FrGetRelative(list, 5, e))
      if (FrHasHandler(e, UiCtlDropMenuEntryProc)) out.push_back(std::to_string(FrGetAppValue(e)) + (FrIsEnabled(e) ? "" : "-"));
    return out;
  }

  // The code window of a kind (0 skills, 1 equipment) under the view; 0 when none.
  FrId CodeWindow(uint32_t kind) { return FrGetChild(view().frame(), CodeChild(kind)); }
  // The load or save window of a kind under the view; 0 when none.
  FrId StoreWindow(bool load, uint32_t kind) { return FrGetChild(view().frame(), StoreChild(load, kind)); }
  // Asks for the load or save window as the storage menu does.
  FrId RequestStore(bool load, uint32_t kind, uint32_t agent) {
    TemplateSaveRequest rec{kind, agent, 0, nullptr};
    if (load) GameEvtSend<GameEvtGmTemplateLoad>(&rec);
    else GameEvtSend<GameEvtGmTemplateSave>(&rec);
    Frame();
    return StoreWindow(load, kind);
  }
  // Asks for the code window as the storage menu, the summary or a chat link do.
  FrId RequestCode(uint32_t agent, uint32_t kind, const wchar* code = u"", const wchar* label = u"") {
    TemplateCodeRequest rec{agent, kind, code, label};
    GameEvtSend<GameEvtGmTemplateCode>(&rec);
    Frame();
    return CodeWindow(kind);
  }

  bool windowOpen[TEMPLATES_WINDOWS] = {};
  bool openWindows = false;
  // "load <kind> <agent>", "save ...", "manage <kind>", "code <agent> <kind> <code>|<label>".
  std::vector<std::string> heard;

 private:
  static GmTemplatesKit*& Current() {
    static GmTemplatesKit* kit = nullptr;
    return kit;
  }
  static std::string Narrow(const wchar* text) {
    std::string s;
    for (; text && *text; ++text) s += char(*text < 128 ? *text : '?');
    return s;
  }
  static uint32_t Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    GmTemplatesKit* kit = Current();
    if (!kit) return FrCallNextProc(msg, p1, p2);
    switch (msg->message) {
      case GameEvtGmTemplateQuery::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtGmTemplateQuery>(p1);
        *rec->open = rec->index < TEMPLATES_WINDOWS && kit->windowOpen[rec->index] ? 1 : 0;
        return 0;
      }
      case GameEvtGmTemplateLoad::kNumber:
      case GameEvtGmTemplateSave::kNumber: {
        const auto* rec = reinterpret_cast<const GameEvtGmTemplateOpenRec*>(p1);
        const bool load = msg->message == GameEvtGmTemplateLoad::kNumber;
        kit->heard.push_back(std::string(load ? "load " : "save ") + std::to_string(rec->kind) + " " +
                             std::to_string(rec->agent));
        if (kit->openWindows && rec->kind <= 1) kit->OpenStore(load, rec->kind, p1);
        return 0;
      }
      case GameEvtGmTemplateManage::kNumber:
        kit->heard.push_back("manage " + std::to_string(GameEvtRecordOf<GameEvtGmTemplateManage>(p1)->mode));
        return 0;
      case GameEvtGmTemplateCode::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtGmTemplateCode>(p1);
        kit->heard.push_back("code " + std::to_string(rec->agent) + " " + std::to_string(rec->kind) + " " +
                             Narrow(rec->code) + "|" + Narrow(rec->label));
        if (kit->openWindows && rec->kind <= 1) kit->OpenCode(rec->kind, p1);
        return 0;
      }
      default: return FrCallNextProc(msg, p1, p2);
    }
  }
  static int32_t CodeChild(uint32_t kind) { return int32_t(GM_CHILD_WINDOW_FIRST) + (kind ? 46 : 47); }
  void OpenCode(uint32_t kind, uintptr_t rec) {
    if (const FrId old = CodeWindow(kind)) FrDestroy(old);
    const FrId w = view().Open(CodeChild(kind), TemplatesCodeProc, rec, 0x20, kind ? u"TempltCodeEquip" : u"TempltCodeSkill");
    const Vec2 size = FrGetPreferredSize(w, Vec2{0, 0});
    FrSetRect(w, {10, 10}, {std::max(size.x, 420.0f), std::max(size.y, 300.0f)});
  }
  static int32_t StoreChild(bool load, uint32_t kind) {
    return int32_t(GM_CHILD_WINDOW_FIRST) + (load ? (kind ? 48 : 49) : (kind ? 51 : 52));
  }
  void OpenStore(bool load, uint32_t kind, uintptr_t rec) {
    if (StoreWindow(load, kind)) return;
    static const wchar* const names[2][2] = {{u"TempltSaveSkill", u"TempltSaveEquip"},
                                             {u"TempltLoadSkill", u"TempltLoadEquip"}};
    const FrId w = view().Open(StoreChild(load, kind), load ? TemplatesLoadProc : TemplatesSaveProc, rec, 0x20,
                               names[load ? 1 : 0][kind]);
    FrSetRect(w, {10, 10}, {420, 520});
  }
  FrId listener_ = 0;
};
