// The template manager: a page of skill templates and one of equipment
// templates, each a template list with buttons to close, delete, open a
// folder, reload from disk and rename (a small pane with the new name). The
// outcomes are posted as chat lines.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Templates/TemplatesApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Three instance classes run as nested frames: the window holds a pages control, each page holds a
// template list and its buttons, and a rename pane comes and goes as a child of its page. Control
// climbs through notifications: a page's close click passes the pages control before the window
// destroys itself, and the pane asks its page for folder and kind while it renames. The list owns
// the selection, so pages read it afresh at each action instead of caching it. Names are copied
// before a delete or rename, since the entry may be gone when the chat line is written.
constexpr uint32_t kTplMgrPagesStyle = 0x80, kTplMgrButtonStyle = 0x20100, kTplMgrPaneStyle = 0x30;
constexpr uint32_t kTplPaneChildStyle = 0x20300, kTplPaneTextStyle = 0x300, kTplPaneDialogFlags = 0x41;
constexpr uint32_t kTplMgrMinWidth = 370, kTplMgrMinHeight = 200;
// The first is a message sent down to the pages control, the second the notification code that
// comes back up from it.
constexpr uint32_t kTplPagesShow = 77, kTplPagesNotify = 7;
constexpr uint32_t kTplTextSkills = 54206, kTplTextEquipment = 54205;
constexpr uint32_t kTplTextClose = 40, kTplTextDelete = 54202, kTplTextOpen = 59775, kTplTextUp = 27,
                   kTplTextReload = 59046, kTplTextRename = 63266, kTplTextCancel = 24, kTplTextNewName = 63267,
                   kTplTextPaneTitle = 63268;
constexpr uint32_t kTplTextDeleted = 54102, kTplTextDeleteRefused = 54100, kTplTextDeleteFailed = 54101,
                   kTplTextMoved = 63269, kTplTextMoveFailed = 63270;
// These two and the pane's folder question share the value 6. They do not clash because the
// handlers switch on the child id before they look at the code.
constexpr uint32_t kTplBtnClicked = 6, kTplEditChanged = 6;
// The pane's questions to its page: the folder shown (6) and the kind (7).
constexpr uint32_t kTplPaneAskFolder = 6, kTplPaneAskKind = 7;
constexpr float kTplLeastButton = 100, kTplLeastCaption = 80, kTplButtonGap = 2;

uintptr_t TplMgrPtr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// Arguments after the text id go in pairs of slot number and text, closed by a 0. The slots are
// fixed: 10 for the kind, 8 for the name, 9 for the new path, so a text that has no path slot is
// posted without one.
void TplMgrPost(uint32_t id, const wchar* kind, const wchar* name, const wchar* path = nullptr) {
  if (path)
    CommCliPostText(TEMPLATES_MANAGE_CHAT_CHANNEL, TextFormatId(id, 10, kind, 8, name, 9, path, 0));
  else
    CommCliPostText(TEMPLATES_MANAGE_CHAT_CHANNEL, TextFormatId(id, 10, kind, 8, name, 0));
}

// Returns the new frame so that a caller can disable or hide the button in the same statement.
FrId TplMgrButton(FrId parent, int32_t id, uint32_t style, uint32_t text) {
  const FrId button = FrCreate(parent, style, id, UiCtlBtnProc, 0, nullptr);
  CtlBtnSetText(button, TextFromId(text));
  return button;
}

// ---- Rename pane -------------------------------------------------------------------------------
class TemplatesManagePane : public UiCtlInstance {
 public:
  // The creation datum is the index of the template to rename, taken from the page's selection
  // when the button was pressed. Index 0 stands for no template, so the page must not open a pane
  // with it.
  void OnAttach(uintptr_t p) override {
    index_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(index_, "TemplatesManagePane: no template to rename");
    CtlLayoutInit(&layout_);
    CtlLayoutSetFrame(&layout_, frameId);
    TplMgrButton(frameId, TEMPLATES_PANE_CHILD_CANCEL, kTplPaneChildStyle, kTplTextCancel);
    // Rename starts disabled because the edit is still empty; the edit's change notification
    // enables it.
    FrEnable(TplMgrButton(frameId, TEMPLATES_PANE_CHILD_RENAME, kTplPaneChildStyle, kTplTextRename), 0);
    const FrId edit = FrCreate(frameId, kTplPaneChildStyle, TEMPLATES_PANE_CHILD_EDIT, UiCtlEditProc, 0, nullptr);
    FrSendMsg(edit, CTL_EDIT_MSG_SET_MAX, ACCT_TEMPLATE_PATH_MAX, 0);
    const FrId text = FrCreate(frameId, kTplPaneTextStyle, TEMPLATES_PANE_CHILD_TEXT, CtlTextProc, 0, nullptr);
    CtlTextSetText(text, TextFromId(kTplTextNewName));
    FrAddHandler(frameId, UiCtlDlgProc, kTplPaneDialogFlags);
    FrSetTitle(frameId, TextFormatId(kTplTextPaneTitle, 7, AcctTemplateName(index_), 0));
    FrSetFocus(edit);
    // Without this the removal event would not reach OnControl, and the pane would outlive its
    // template.
    FrListen(frameId, GameEvtAcctTemplateRemoved::kNumber);
  }

  void OnDetach() override { CtlLayoutDestroy(&layout_); }

  // The template deleted meanwhile (the page's buttons stay usable): the
  // pane goes with it, since its id may soon name another template.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    // The renaming_ test keeps the pane alive while its own rename removes the old entry.
    // Otherwise the frame could be destroyed in the middle of Rename, which still has a chat line
    // to post.
    if (message == GameEvtAcctTemplateRemoved::kNumber && !renaming_ &&
        GameEvtValueOf<GameEvtAcctTemplateRemoved>(p) == index_)
      FrDestroy(frameId);
    return 0;
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case TEMPLATES_PANE_CHILD_CANCEL:
        if (n->code == kTplBtnClicked) FrDestroy(frameId);
        return;
      case TEMPLATES_PANE_CHILD_RENAME:
        if (n->code == kTplBtnClicked) Rename();
        return;
      case TEMPLATES_PANE_CHILD_EDIT:
        // Clearing the edit disables the button again. Enter respects that state, so an empty name
        // does not reach the assertion in Rename.
        if (n->code == kTplEditChanged)
          FrEnable(Child(TEMPLATES_PANE_CHILD_RENAME), CtlEditGetTextLength(Child(TEMPLATES_PANE_CHILD_EDIT)) ? 1 : 0);
        else if (n->code == CTL_NOTIFY_EDIT_ENTER && FrIsEnabled(Child(TEMPLATES_PANE_CHILD_RENAME)))
          Rename();
        return;
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    FrRect r{0, 0, size[0], size[1]};
    Place(&r, nullptr);
  }

  // Runs the same walk as OnLayout but collects an extent, so the answer follows from the
  // arrangement that is later placed.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // The width offered is raised to at least three button widths: 240 becomes 300, while 640
    // stays 640. A negative height is raised to 0.
    FrRect r{0, 0, std::max(rec->availWidth, 3 * kTplLeastButton), std::max(rec->availHeight, 0.0f)};
    Vec2 extent{0, 0};
    Place(&r, &extent);
    *rec->answer = extent;
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // The buttons along the bottom right, then the text and the edit above
  // them; measured into `extent` when it is given.
  void Place(FrRect* r, Vec2* extent) {
    const float h = FrGetLineHeight(frameId);
    const float left = r->x0, right = r->x1;
    // One sequence of calls serves both measuring and placing. A step added to just one of the two
    // modes would make the measured size differ from the real layout.
    auto put = [&](int32_t id, uint32_t flags, FrSizeSpec* spec) {
      if (extent) FrMeasureInRect(Child(id), flags, r, extent, spec);
      else FrPlaceInRect(Child(id), flags, r, spec);
    };
    auto inset = [&](uint32_t edge, float by) {
      if (extent) FrInsetRectAccum(edge, r, by, extent);
      else FrInsetRect(edge, r, by);
    };
    FrSizeSpec least{4, kTplLeastButton, 0, 0, 0, 0, 0};
    put(TEMPLATES_PANE_CHILD_CANCEL, 0x89, &least);
    inset(8, h);
    FrSizeSpec least2{4, kTplLeastButton, 0, 0, 0, 0, 0};
    put(TEMPLATES_PANE_CHILD_RENAME, 0x189, &least2);
    inset(0x10, h);
    // Placing the two buttons narrowed the rectangle from the side. The full width is put back so
    // the text and the edit can span the pane.
    r->x0 = left, r->x1 = right;
    put(TEMPLATES_PANE_CHILD_TEXT, 0x85, nullptr);
    inset(4, h);
    put(TEMPLATES_PANE_CHILD_EDIT, 0x121, nullptr);
  }

  // Gathers everything it needs first, then renames, reports and closes. The pane closes after a
  // failure too, so another attempt starts from the page's rename button.
  void Rename() {
    wchar path[ACCT_TEMPLATE_PATH_MAX] = {};
    // The page fills the buffer during this call, by passing it on to its list, so the path can be
    // used on the next lines. The buffer starts zeroed and reads as an empty path if no answer
    // comes.
    FrNotifyParent(frameId, kTplPaneAskFolder, TplMgrPtr(path), 0);
    wchar typed[ACCT_TEMPLATE_PATH_MAX] = {};
    CtlEditGetText(Child(TEMPLATES_PANE_CHILD_EDIT), ACCT_TEMPLATE_PATH_MAX, typed);
    EDASSERTMSG(typed[0], "TemplatesManagePane: a rename without a name");
    // Name and origin are read now because the chat line needs the old ones, and the index may no
    // longer stand for this template after the rename.
    const std::u16string old = AcctTemplateName(index_);
    const uint32_t origin = AcctTemplateGetOrigin(index_);
    uint32_t kind = TEMPLATE_NO_KIND;
    FrNotifyParent(frameId, kTplPaneAskKind, TplMgrPtr(&kind), 0);
    // The list's path starts with the backslash of the kind's top folder; the
    // account client's names do not. A path that would not fit is refused
    // whole: a cut one names another template.
    const size_t folder = StrLenW(path), name = StrLenW(typed);
    const wchar* kindText = TemplateKindText(origin, kind);
    // Starting from the error value lets the branch that refuses a long path fall through to the
    // failure line without setting anything.
    uint32_t result = ACCT_TEMPLATE_FILE_ERROR;
    std::u16string target;
    // The strict comparison leaves room for the terminator. The leading backslash is counted
    // although it is dropped: "\Builds\" and "Monk" test as 8 + 4 = 12, while the target
    // "Builds\Monk" has 11 characters.
    if (folder + name < ACCT_TEMPLATE_PATH_MAX) {
      target = std::u16string(path[0] == u'\\' ? path + 1 : path) + typed;
      result = ACCT_TEMPLATE_OK;
      // The rename removes the old entry: the pane ends below, after its chat line.
      renaming_ = true;
      AcctTemplateRename(index_, target.c_str(), &result);
    } else {
      LogMsg(1, "TemplatesManagePane: the new path passes %u characters", ACCT_TEMPLATE_PATH_MAX);
    }
    if (result == ACCT_TEMPLATE_OK) TplMgrPost(kTplTextMoved, kindText, old.c_str(), target.c_str());
    else TplMgrPost(kTplTextMoveFailed, kindText, old.c_str());
    FrDestroy(frameId);
  }

  CLayout layout_;
  uint32_t index_ = 0;
  // Stays true once set, because the pane is destroyed at the end of the same call.
  bool renaming_ = false;
};

// ---- Page ---------------------------------------------------------------------------------------
class TemplatesManagePage : public UiCtlInstance {
 public:
  // The datum is the template kind given in the page's spec. Delete and rename start disabled and
  // the folder button hidden, until the list reports a selection.
  void OnAttach(uintptr_t p) override {
    kind_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(kind_ <= TEMPLATE_EQUIPMENT, "TemplatesManage: a page of a kind above 1");
    TplMgrButton(frameId, TEMPLATES_MANAGE_CHILD_CLOSE, kTplMgrButtonStyle, kTplTextClose);
    FrEnable(TplMgrButton(frameId, TEMPLATES_MANAGE_CHILD_DELETE, kTplMgrButtonStyle, kTplTextDelete), 0);
    FrShow(TplMgrButton(frameId, TEMPLATES_MANAGE_CHILD_OPEN, kTplMgrButtonStyle, kTplTextOpen), 0);
    TplMgrButton(frameId, TEMPLATES_MANAGE_CHILD_RELOAD, kTplMgrButtonStyle, kTplTextReload);
    FrEnable(TplMgrButton(frameId, TEMPLATES_MANAGE_CHILD_RENAME, kTplMgrButtonStyle, kTplTextRename), 0);
    const FrId list = FrCreate(frameId, 0, TEMPLATES_MANAGE_CHILD_LIST, TemplatesListProc, 0, nullptr);
    FrSendMsg(list, TEMPLATES_LIST_MSG_KIND, kind_, 0);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case TEMPLATES_MANAGE_CHILD_CLOSE:
        // The click is repeated as the page's own notification. The pages control wraps it in a
        // record, and the window compares that record's code with this same value.
        if (n->code == kTplBtnClicked) FrNotifyParent(frameId, kTplBtnClicked, 0, 0);
        return;
      case TEMPLATES_MANAGE_CHILD_DELETE:
        if (n->code == kTplBtnClicked) Delete();
        return;
      case TEMPLATES_MANAGE_CHILD_OPEN:
        if (n->code != kTplBtnClicked) return;
        FrSendMsg(List(), TEMPLATES_LIST_MSG_OPEN, 0, 0);
        UpdatePageButtons();
        return;
      case TEMPLATES_MANAGE_CHILD_RELOAD:
        if (n->code == kTplBtnClicked) FrSendMsg(List(), TEMPLATES_LIST_MSG_RELOAD, 0, 0);
        return;
      case TEMPLATES_MANAGE_CHILD_RENAME: {
        if (n->code != kTplBtnClicked) return;
        const TemplatesListSelection sel = Selection();
        // The selection is read at the click, and a row that is no template or has no index opens
        // nothing, which keeps the pane's precondition.
        if (!sel.isTemplate || !sel.index) return;
        // The page has one pane at a time: a second press replaces the open one, so the child id
        // stays unique and the pane belongs to the newest selection.
        if (const FrId old = Child(TEMPLATES_MANAGE_CHILD_PANE)) FrDestroy(old);
        FrCreate(frameId, kTplMgrPaneStyle, TEMPLATES_MANAGE_CHILD_PANE, TemplatesManagePaneProc, sel.index, nullptr);
        // The pane gets its position and size in OnLayout alone, so creating it must be followed
        // by a layout.
        FrRequestLayout(frameId);
        return;
      }
      case TEMPLATES_MANAGE_CHILD_LIST:
        if (n->code == TEMPLATES_LIST_NOTIFY_FOLDER || n->code == TEMPLATES_LIST_NOTIFY_SELECTED) UpdatePageButtons();
        return;
      case TEMPLATES_MANAGE_CHILD_PANE:
        // Both answers are written through the pointer the pane passes, before its FrNotifyParent
        // call returns. For the folder that pointer must lead to ACCT_TEMPLATE_PATH_MAX
        // characters.
        if (n->code == kTplPaneAskFolder && n->p1)
          FrSendMsg(List(), TEMPLATES_LIST_MSG_PATH, n->p1, 0);
        else if (n->code == kTplPaneAskKind && n->p1)
          *reinterpret_cast<uint32_t*>(n->p1) = kind_;
        return;
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    FrRect r{0, 0, size[0], size[1]};
    FrSizeSpec least{4, kTplLeastButton, 0, 0, 0, 0, 0};
    const FrId close = Child(TEMPLATES_MANAGE_CHILD_CLOSE);
    FrPlaceInRect(close, 0x89, &r, &least);
    // The other buttons keep room for their captions, which may arrive
    // after the first layout.
    FrSizeSpec caption{4, kTplLeastCaption, 0, 0, 0, 0, 0};
    const FrId del = Child(TEMPLATES_MANAGE_CHILD_DELETE);
    // Delete and the folder button share one slot, and the visible one takes it. That is why
    // UpdatePageButtons asks for a layout after swapping them.
    FrPlaceInRect(FrIsVisible(del) ? del : Child(TEMPLATES_MANAGE_CHILD_OPEN), 0x89, &r, &caption);
    FrPlaceInRect(Child(TEMPLATES_MANAGE_CHILD_RENAME), 0x89, &r, &caption);
    FrPlaceInRect(Child(TEMPLATES_MANAGE_CHILD_RELOAD), 0x85, &r, &caption);
    // The buttons took their row's width; the list spans the page above them.
    r.x0 = 0, r.x1 = size[0];
    // The list's lower edge follows from the close button's preferred height: a button 24 high
    // leaves the list starting at 26.
    FrInsetRect(FR_PLACE_MIN_Y, &r, FrGetPreferredSize(close, Vec2{size[0], size[1]}).y + kTplButtonGap);
    FrPlaceInRect(List(), 0x60, &r, nullptr);
    // The rename pane sits in the middle of the page at its own size.
    if (const FrId pane = Child(TEMPLATES_MANAGE_CHILD_PANE)) {
      const Vec2 want = FrGetPreferredSize(pane, Vec2{size[0], size[1]});
      // A pane wanting 300 in a page 400 wide starts at 50. One wanting 500 would start at -50, so
      // it is held at 0 and cut to 400 below.
      const Vec2 at{std::max(0.0f, (size[0] - want.x) / 2), std::max(0.0f, (size[1] - want.y) / 2)};
      FrSetRect(pane, at, Vec2{std::min(want.x, size[0]), std::min(want.y, size[1])});
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId List() const { return Child(TEMPLATES_MANAGE_CHILD_LIST); }

  TemplatesListSelection Selection() const { return TemplatesListSelected(List()); }

  // Reads the selection in four forms. A folder row with an index offers to open it, one without
  // an index is the way up, a template row with an index can be deleted, and one without shows
  // delete disabled.
  void UpdatePageButtons() {
    const TemplatesListSelection sel = Selection();
    const FrId del = Child(TEMPLATES_MANAGE_CHILD_DELETE), open = Child(TEMPLATES_MANAGE_CHILD_OPEN);
    if (!sel.isTemplate) {
      CtlBtnSetText(open, TextFromId(sel.index ? kTplTextOpen : kTplTextUp));
      FrShow(open, 1);
      FrShow(del, 0);
    } else {
      FrShow(open, 0);
      FrShow(del, 1);
      FrEnable(del, sel.index ? 1 : 0);
    }
    FrEnable(Child(TEMPLATES_MANAGE_CHILD_RENAME), sel.isTemplate ? 1 : 0);
    FrRequestLayout(frameId);
  }

  void Delete() {
    const TemplatesListSelection sel = Selection();
    EDASSERTMSG(sel.isTemplate && sel.index, "TemplatesManage: deleting without a selected template");
    // Name, origin and kind are fetched before the delete, while the index still leads to the
    // entry.
    const std::u16string name = AcctTemplateName(sel.index);
    const uint32_t origin = AcctTemplateGetOrigin(sel.index), kind = AcctTemplateKind(sel.index);
    uint32_t result = ACCT_TEMPLATE_OK;
    AcctTemplateDelete(sel.index, &result);
    // A file error has its own text; any other failure shares the general one.
    const uint32_t text = result == ACCT_TEMPLATE_OK           ? kTplTextDeleted
                          : result == ACCT_TEMPLATE_FILE_ERROR ? kTplTextDeleteRefused
                                                               : kTplTextDeleteFailed;
    TplMgrPost(text, TemplateKindText(origin, kind), name.c_str());
    if (FrExists(frameId)) UpdatePageButtons();
  }

  uint32_t kind_ = TEMPLATE_NO_KIND;
};

// ---- Window -------------------------------------------------------------------------------------
class TemplatesManage : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GameEvtGmTemplateManageRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "TemplatesManage: no creation record");
    // A request without a kind opens on the skills page.
    uint32_t kind = rec ? rec->mode : 0;
    if (kind == TEMPLATE_NO_KIND) kind = TEMPLATE_SKILLS;
    EDASSERTMSG(kind <= TEMPLATE_EQUIPMENT, "TemplatesManage: a kind above 2");
    const FrId pages = FrCreate(frameId, kTplMgrPagesStyle, 0, UiCtlPagesProc, 0, nullptr);
    CtlPageAddPage(pages, TextFromId(kTplTextSkills), CtlPageSpec{0, 0, TemplatesManageRowProc, TEMPLATE_SKILLS});
    CtlPageAddPage(pages, TextFromId(kTplTextEquipment),
                   CtlPageSpec{0, 1, TemplatesManageRowProc, TEMPLATE_EQUIPMENT});
    // The kind doubles as the number of the page to show, so the second field of the page specs, 0
    // and 1, has to stay in step with the template kinds.
    FrSendMsg(pages, kTplPagesShow, kind, 0);
    FrSetMinSize(frameId, kTplMgrMinWidth, kTplMgrMinHeight);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (size) FrSetRect(FrGetChild(frameId, 0), Vec2{0, 0}, Vec2{size[0], size[1]});
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // Child 0 is the pages control. Its notification carries a pointer to the page's own record,
    // so a zero pointer is turned away before the code is read through it.
    if (!n || n->childId != 0 || n->code != kTplPagesNotify || !n->p1) return;
    if (reinterpret_cast<const CtlPageNotifyRec*>(n->p1)->code == kTplBtnClicked) FrDestroy(frameId);
  }
};

}  // namespace

// The three procedures hand each frame message to the instance class of their frame. The page and
// pane ones are also what the code above passes when it creates those frames.
uint32_t TemplatesManageProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<TemplatesManage>(msg, p1, p2);
}
uint32_t TemplatesManageRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<TemplatesManagePage>(msg, p1, p2);
}
uint32_t TemplatesManagePaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<TemplatesManagePane>(msg, p1, p2);
}
