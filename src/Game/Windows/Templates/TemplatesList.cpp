// The template list: the stored templates of one kind, one folder at a
// time, with a parent row to go up, folder rows to go down and template rows
// that are greyed when they cannot be applied to the list's character. A
// wait panel covers the list while the account client scans the kind.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrHoldApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Templates/TemplatesApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiArtDrawApi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shows one folder of one template kind as a sorted frame list, under a caption with the path. Row
// ids carry the meaning: 0 is the parent row, 2 * index a folder and 2 * index + 1 a template, and
// selection, notifications and account events all go through them. Setting a kind or reloading
// starts a scan; Rebuild fills the rows once the kind is loaded, at once or on the scanned event.
// Rows answer messages with their sort key and text, and a template row judges itself against the
// list's character and notifies the list when the result changes, so that it can be placed anew.
constexpr uint32_t kTplListViewStyle = 0x20200, kTplListCaptionStyle = 0x300, kTplListWaitStyle = 0x80;
constexpr uint32_t kTplListCaptionTextStyle = 3, kTplListTextStyleMsg = 75;
constexpr uint32_t kTplTextLiteral = 8;
constexpr uint32_t kTplColourLit = 0xFFFFEAB8, kTplColourPlain = 0xFFF0F0F0, kTplColourGreyLit = 0xFFB4B4B4,
                   kTplColourGrey = 0xFFA0A0A0;
constexpr uint32_t kTplRowTextLayer = 6, kTplRowImageLayer = 5;
// The text starts 20 in, which leaves 4 between it and the 16 wide icon.
constexpr float kTplRowIndent = 20, kTplRowIcon = 16, kTplRowIconLift = 4, kTplRowLeast = 20;
constexpr float kTplTipWide = 250, kTplTipGap = 10;
constexpr uint32_t kTplCellFolder = 0, kTplCellParent = 1, kTplCellTemplate = 2;
constexpr float kTplFadeSeconds = 0.25f;
// Row notifications: the press (7, the selection layer's), the double
// click (8) and a template row's changed unusable flag (9).
constexpr uint32_t kTplRowNotifySelect = 7, kTplRowNotifyActivate = 8, kTplRowNotifyUnusable = 9;

// One icon list per row class, each loaded with its class's first frame.
HFrameImageList g_tplRowIconsA = nullptr, g_tplRowIconsB = nullptr;
constexpr FrImgListFile kTplRowIconFile = {PixelFormat(2), 7, 18, 16, 16, 64, 16, 283991, 3};

uintptr_t TplListPtr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// A folder's path with a line feed before the separator that starts each
// line after the first, at `width` in the caption's font: a path has no
// blank to break at, and the text layer would break it inside a folder's
// name (a feed right after a backslash would not help: a backslash may not
// end a line). A single name wider than the line is left to the layer.
std::u16string TplListWrapPath(FrId caption, const std::u16string& path, float width) {
  constexpr float kUnbounded = 1e9f;
  const float room[4] = {0, 0, kUnbounded, kUnbounded};
  std::u16string out;
  size_t lineStart = 0;
  for (size_t i = 0; i < path.size();) {
    // The search starts one past i so that a separator stays at the head of its own piece:
    // "C:\Docs\Skills\" splits into "C:", "\Docs", "\Skills" and "\".
    const size_t next = path.find_first_of(u"\\/", i + 1);
    const size_t end = next == std::u16string::npos ? path.size() : next;
    // The first piece of a line is never preceded by a feed, so an overlong name cannot produce an
    // empty line. A width of 0, as before the first layout, turns wrapping off.
    if (out.size() > lineStart && width > 0) {
      // With the feed that would end it: the layer measures what fits with it.
      const std::u16string line = out.substr(lineStart) + path.substr(i, end - i) + u'\n';
      if (FrMeasureText(caption, line.c_str(), uint32_t(line.size()), room, FR_TEXT_SINGLE_LINE, -1,
                        kTplListCaptionTextStyle, nullptr)
              .x > width)
        out += u'\n', lineStart = out.size();
    }
    out.append(path, i, end - i);
    i = end;
  }
  return out;
}

TemplatesRowSortKey TplRowSortKey(FrId row) {
  // The defaults stand when a row leaves the message unanswered, and the empty text spares the
  // sort a null pointer. The text is borrowed from the row, so the key is for immediate use only.
  TemplatesRowSortKey key{0, 0, nullptr};
  FrSendMsg(row, TEMPLATES_ROW_MSG_SORT_KEY, 0, TplListPtr(&key));
  if (!key.text) key.text = u"";
  return key;
}

std::u16string TplRowText(FrId row) {
  Array<wchar> text(64);
  FrSendMsg(row, TEMPLATES_ROW_MSG_TEXT, 0, TplListPtr(&text));
  // The row ends its text with a 0, which lets the buffer be read as a string. The result is a
  // copy and outlives the row.
  return text.Count() && text.Data() ? std::u16string(text.Data()) : std::u16string();
}

// Creation datum of a template row. It lives on AddTemplateRow's stack, so the row copies both
// fields in OnAttach and must not keep the pointer.
struct TemplatesRowRec {
  uint32_t index, agent;
};

// ---- Rows --------------------------------------------------------------------------------------
// The shared part of the folder and template rows: the selected flag, the
// icon, the name in the row's colour, the selection border.
class TemplatesListRow : public UiCtlInstance {
 public:
  virtual HFrameImageList Icons() const = 0;
  virtual std::u16string DisplayName() const = 0;
  // The stored text, used for sorting and for entering a folder, as opposed to DisplayName, which
  // is what gets painted. For folder "A\B" they are "A\B" and "B".
  virtual const wchar* TextRef() const = 0;
  std::u16string Text() const { return TextRef(); }
  virtual bool IsFolder() const = 0;
  virtual uint32_t Cell() const = 0;
  virtual uint32_t Colour() const = 0;
  // What a row adds to its sort key: a folder's index, or 1 for a template that cannot be applied.
  virtual uint32_t Word() const = 0;  // message 74

  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (!rec) return;
    if (rec->mask & (1u << kTplRowTextLayer)) {
      const std::u16string name = DisplayName();
      const float rect[4] = {rec->client.x0 + kTplRowIndent, rec->client.y0, rec->client.x1, rec->client.y1};
      if (!name.empty())
        FrAddText(frameId, name.c_str(), uint32_t(name.size()), rect, FR_TEXT_SINGLE_LINE | FR_TEXT_VCENTRE, -1, 0,
                  Colour(), nullptr, nullptr, kTplRowTextLayer);
    }
    if (rec->mask & (1u << kTplRowImageLayer)) {
      // Sits 4 above the row's lower edge: in a row from 0 to 20 the icon spans 0 to 16.
      const float bottom = rec->client.y1 - kTplRowIconLift;
      const FrRect square{rec->client.x0, bottom - kTplRowIcon, rec->client.x0 + kTplRowIcon, bottom};
      if (Icons()) FrAddImageListCell(frameId, &square, Icons(), Cell(), kTplRowImageLayer, nullptr);
      // On the image layer: the art's own layer shows only while the row has the focus.
      UiArtDrawSelectBorderOn(frameId, &rec->client, kTplRowImageLayer, selected_ ? 1 : 0, FrIsMouseOver(frameId));
    }
  }

  void OnMargins(uintptr_t r) override {
    if (!r) return;
    auto* m = reinterpret_cast<float*>(r);
    m[0] = 1, m[1] = 0, m[2] = 1, m[3] = 2;
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p);
    // Kept in a local because the parent's handler may destroy this row. After the first
    // notification only the local is used until FrExists confirms the frame, and nothing touches
    // the row after the second.
    const FrId self = frameId;
    FrNotifyParent(self, kTplRowNotifySelect, 0, 0);
    // The framework marks a double click in bit 0 of the record's flags.
    if (FrExists(self) && rec && (rec->doubleClick & 1)) FrNotifyParent(self, kTplRowNotifyActivate, 1, 0);
  }

  // The border is painted from FrIsMouseOver, so the row has to be repainted when the hover
  // changes.
  void OnHover(uintptr_t) override { FrInvalidate(frameId); }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const std::u16string name = DisplayName();
    const float rect[4] = {0, 0, 0, 0};
    const Vec2 size = name.empty() ? Vec2{0, 0}
                                   : FrMeasureText(frameId, name.c_str(), uint32_t(name.size()), rect,
                                                   FR_TEXT_SINGLE_LINE, -1, 0, nullptr);
    *rec->answer = Vec2{size.x + kTplRowIndent, std::max(size.y, kTplRowLeast)};
  }

  // The messages both rows answer; 0 when `message` is not one of them.
  bool Common(uint32_t message, uintptr_t r) {
    switch (message) {
      case TEMPLATES_ROW_MSG_DESELECT:
      case TEMPLATES_ROW_MSG_SELECT: {
        const bool select = message == TEMPLATES_ROW_MSG_SELECT;
        // The list must alternate the two messages; a repeated one means that its idea of the
        // selection and the row's have parted.
        EDASSERTMSG(selected_ != select, "TemplatesList: a row selected or deselected twice");
        selected_ = select;
        FrInvalidate(frameId);
        return true;
      }
      case TEMPLATES_ROW_MSG_IS_FOLDER: Out(r) = IsFolder() ? 1 : 0; return true;
      case TEMPLATES_ROW_MSG_TEXT: {
        EDASSERTMSG(r, "TemplatesList: a row's text without a buffer");
        auto* out = reinterpret_cast<Array<wchar>*>(r);
        const std::u16string text = Text();
        // The buffer is emptied first, so a caller may reuse one. The 0 appended below counts as
        // an element.
        out->SetCount(0);
        out->Append(text.c_str(), uint32_t(text.size()));
        out->Add(0);
        return true;
      }
      case TEMPLATES_ROW_MSG_WORD: Out(r) = Word(); return true;
      case TEMPLATES_ROW_MSG_SORT_KEY:
        // Hands out the text by pointer, without a copy, which keeps a sort over many rows cheap.
        EDASSERTMSG(r, "TemplatesList: a row's sort key without an answer");
        *reinterpret_cast<TemplatesRowSortKey*>(r) = {IsFolder() ? 1u : 0u, Word(), TextRef()};
        return true;
      default: return false;
    }
  }

 protected:
  static uint32_t& Out(uintptr_t r) {
    EDASSERTMSG(r, "TemplatesList: a row's answer without a word");
    return *reinterpret_cast<uint32_t*>(r);
  }
  // Changed only by the select and deselect messages in Common; it drives the row's colour and
  // border.
  bool selected_ = false;
};

// Folder rows and the parent row (folder index 0).
class TemplatesListRowA : public TemplatesListRow {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    FrImgListForClass(msg, &g_tplRowIconsA, kTplRowIconFile);
    return FrCallNextProc(msg, p1, p2);
  }
  HFrameImageList Icons() const override { return g_tplRowIconsA; }
  // The datum is the folder index itself, not a pointer as for template rows. 0 makes this the
  // parent row.
  void OnAttach(uintptr_t p) override { folder_ = uint32_t(CtlCreationDatum(p)); }

  std::u16string DisplayName() const override {
    if (!folder_) return u"..";
    const std::u16string path = AcctTemplateFolderPath(folder_);
    // Only the last name is shown: "A\B" appears as "B", and a top folder without a backslash
    // appears whole.
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
  }
  // The full path, because EnterFolder builds the list's new path from this text.
  const wchar* TextRef() const override { return folder_ ? AcctTemplateFolderPath(folder_) : u".."; }
  bool IsFolder() const override { return true; }
  uint32_t Cell() const override { return folder_ ? kTplCellFolder : kTplCellParent; }
  uint32_t Colour() const override { return selected_ ? kTplColourLit : kTplColourPlain; }
  // 0 for the parent row, which TemplatesListSort uses to keep it on top.
  uint32_t Word() const override { return folder_; }

  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t r) {
    Common(message, r);
    return 0;
  }

 private:
  uint32_t folder_ = 0;
};

// Template rows: the name, greyed and sorted last when the template cannot
// be applied to the character; the summary as the tooltip.
class TemplatesListRowB : public TemplatesListRow {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    FrImgListForClass(msg, &g_tplRowIconsB, kTplRowIconFile);
    return FrCallNextProc(msg, p1, p2);
  }
  HFrameImageList Icons() const override { return g_tplRowIconsB; }
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const TemplatesRowRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->index && AcctTemplateName(rec->index), "TemplatesList: a template row without its template");
    index_ = rec->index;
    // Judged before the list places it: a row added for a character goes
    // straight to its sorted place.
    if ((agent_ = rec->agent)) unusable_ = Unusable();
    // Needs index_ and agent_ in place, since both go into the tooltip's record.
    Tip();
  }

  std::u16string DisplayName() const override { return AcctTemplateDisplayName(index_); }
  const wchar* TextRef() const override { return AcctTemplateName(index_); }
  bool IsFolder() const override { return false; }
  uint32_t Cell() const override { return kTplCellTemplate; }
  uint32_t Colour() const override {
    if (unusable_) return selected_ ? kTplColourGreyLit : kTplColourGrey;
    return selected_ ? kTplColourLit : kTplColourPlain;
  }
  uint32_t Word() const override { return unusable_ ? 1 : 0; }

  // The summary beside a wide row, else right of it.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    // At 250 or wider the tooltip is offset by 250 + 10 = 260; a narrower row uses an offset of 10
    // with the other placement.
    if (size[0] >= kTplTipWide)
      FrSetTooltipPlacement(frameId, 3, 3, Vec2{kTplTipWide + kTplTipGap, 0});
    else
      FrSetTooltipPlacement(frameId, 5, 3, Vec2{kTplTipGap, 0});
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    if (Common(message, r)) return 0;
    switch (message) {
      case TEMPLATES_ROW_MSG_AGENT:
        // A new character can change both the grey state and the summary, so the row is judged
        // again and the tooltip's record renewed. The same character again costs nothing.
        if (uint32_t(p) != agent_) agent_ = uint32_t(p), Check(), Tip();
        return 0;
      case TEMPLATES_ROW_MSG_CHECK: Check(); return 0;
      default: return 0;
    }
  }

 private:
  void Tip() {
    const TemplatesTipRec rec{index_, agent_};
    FrSetTooltip(frameId, 0, TemplatesTipProc, &rec, sizeof rec);
  }

  void Check() {
    const bool unusable = Unusable();
    // Repaints and notifies only on a real change, so checking all rows does not move those whose
    // state held. The flag is stored before the notification because the list may ask for the sort
    // key in response.
    if (unusable == unusable_) return;
    unusable_ = unusable;
    FrInvalidate(frameId);
    FrNotifyParent(frameId, kTplRowNotifyUnusable, 0, 0);
  }

  bool Unusable() const {
    bool unusable = false;
    // No character means no judgement, and the row stays plain.
    if (agent_) {
      uint32_t result = 0, reasons = 0;
      switch (AcctTemplateKind(index_)) {
        case TEMPLATE_SKILLS: {
          SkillTemplate tpl{};
          // A template that cannot be read counts as unusable too; the read comes first because
          // the check needs its record. Why it failed is dropped here, as the row only shows that
          // it did.
          unusable = !AcctTemplateReadSkill(index_, &tpl, &result) || !SkillTemplateCheck(agent_, &tpl, &reasons);
          break;
        }
        case TEMPLATE_EQUIPMENT: {
          EquipTemplate tpl{};
          unusable = !AcctTemplateReadEquip(index_, &tpl, &result) ||
                     !EquipTemplateCheck(agent_, &tpl, &reasons, nullptr);
          break;
        }
        default: EDASSERTMSG(false, "TemplatesList: a template of a kind above 1");
      }
    }
    return unusable;
  }

  uint32_t index_ = 0, agent_ = 0;
  bool unusable_ = false;
};

// ---- Wait panel ---------------------------------------------------------------------------------
class TemplatesWait : public UiCtlInstance {
 public:
  // The record {kind, 0} names the kind being scanned; the panel has no
  // content of its own beyond the tooltip frame's look.
  void OnAttach(uintptr_t p) override {
    // The first word is the kind, and only that word is read. The record is on Reload's stack, so
    // the pointer must not be kept.
    const auto* rec = reinterpret_cast<const uint32_t*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec[0] <= TEMPLATE_EQUIPMENT, "TemplatesWait: no kind");
    FrAddHandler(frameId, UiCtlTipProc, 0);
  }
};

// ---- List ---------------------------------------------------------------------------------------
class TemplatesList : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // The top folder is a lone backslash.
    path_[0] = u'\\', path_[1] = 0;
    const FrId caption = FrCreate(frameId, kTplListCaptionStyle, TEMPLATES_LIST_CHILD_CAPTION, CtlTextProc, 0, nullptr);
    FrSendMsg(caption, kTplListTextStyleMsg, kTplListCaptionTextStyle, 0);
    // The frame list becomes the view's content, which is what Rows returns. Anything sent to Rows
    // therefore has to wait until the view exists.
    const CtlViewContentRec content{0, CtlFrameListSelectProc, 0};
    const FrId view =
        FrCreate(frameId, kTplListViewStyle, TEMPLATES_LIST_CHILD_VIEW, UiCtlViewProc, TplListPtr(&content), nullptr);
    // Installed before any row is added, so that the first row is already placed by it.
    FrSendMsg(Rows(), 84, reinterpret_cast<uintptr_t>(&TemplatesListSort), 0);
    FrAddHandler(view, UiCtlPanelProc, 0);
    // These events arrive in OnControl under their own numbers, next to the list's messages.
    for (uint32_t e : {GameEvtAcctTemplateAdded::kNumber, GameEvtAcctTemplateRemoved::kNumber,
                       GameEvtAcctTemplatesScanned::kNumber, GameEvtAcctTemplateSaved::kNumber,
                       GameEvtCharSecondaryBits::kNumber})
      FrListen(frameId, e);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != TEMPLATES_LIST_CHILD_VIEW) return;
    switch (n->code) {
      // A notification inside a notification: p1 points to the row's own record, whose childId is
      // the row id. For the two selection codes below, p1 is the row id itself.
      case CTL_NOTIFY_FLIST_ITEM: {
        const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
        if (!item) return;
        if (item->code == kTplRowNotifyActivate) Activate(item->childId);
        else if (item->code == kTplRowNotifyUnusable) FrSendMsg(Rows(), 81, uint32_t(item->childId), 0);
        return;
      }
      case CTL_NOTIFY_FLIST_DESELECTED:
        // Only template rows report being deselected: id 15 reports template 7, while an even id
        // stays silent.
        if (int32_t(n->p1) & 1) FrNotifyParent(frameId, TEMPLATES_LIST_NOTIFY_FOLDER, uint32_t(n->p1) / 2, 0);
        return;
      case CTL_NOTIFY_FLIST_SELECTED: {
        // The record is a local, so the parent must read it during the notification.
        const TemplatesListSelection sel = Of(int32_t(n->p1));
        FrNotifyParent(frameId, TEMPLATES_LIST_NOTIFY_SELECTED, TplListPtr(&sel), 0);
        return;
      }
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float h = FrGetLineHeight(frameId) / 2;
    // The caption is wrapped for the new width before it is placed, since its height may depend on
    // the number of lines. An unchanged width skips the measuring.
    if (size[0] != captionWidth_) captionWidth_ = size[0], Caption();
    // r is handed by address from step to step, so the order counts: caption first, then the view.
    FrRect r{0, 0, size[0], size[1]};
    FrInsetRect(0x10, &r, h);
    FrPlaceInRect(Child(TEMPLATES_LIST_CHILD_CAPTION), 0x130, &r, nullptr);
    FrInsetRect(0x10, &r, h);
    FrPlaceInRect(Child(TEMPLATES_LIST_CHILD_VIEW), 0x60, &r, nullptr);
    if (const FrId wait = Child(TEMPLATES_LIST_CHILD_WAIT)) FrSetRect(wait, Vec2{0, 0}, Vec2{size[0], size[1]});
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const Vec2 caption = FrGetPreferredSize(Child(TEMPLATES_LIST_CHILD_CAPTION), Vec2{rec->availWidth, 0});
    // Takes off one line height for the two half line insets of OnLayout, and the caption: 300
    // available, a line of 16 and a caption of 32 leave 252. Clamped at 0 for a list too small for
    // its caption.
    const float rest = std::max(0.0f, rec->availHeight - FrGetLineHeight(frameId) - caption.y);
    *rec->answer = FrGetPreferredSize(Child(TEMPLATES_LIST_CHILD_VIEW), Vec2{rec->availWidth, rest});
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case TEMPLATES_LIST_MSG_PATH:
        EDASSERTMSG(p, "TemplatesList: a path without its buffer");
        // Copies the whole array, so the caller's buffer must hold ACCT_TEMPLATE_PATH_MAX
        // characters whatever the path's length.
        std::memcpy(reinterpret_cast<wchar*>(p), path_, sizeof path_);
        return 0;
      case TEMPLATES_LIST_MSG_SELECTED: {
        EDASSERTMSG(r, "TemplatesList: a selection without its record");
        int32_t id = 0;
        *reinterpret_cast<TemplatesListSelection*>(r) =
            CtlFrameListGetSelection(Rows(), &id) ? Of(id) : TemplatesListSelection{0, 1};
        return 0;
      }
      case TEMPLATES_LIST_MSG_OPEN: {
        int32_t id = 0;
        if (!CtlFrameListGetSelection(Rows(), &id)) return 0;
        // 1 tells the caller that a template is selected and the list has done nothing. 0 covers
        // both an empty selection and a folder row.
        if (id & 1) return 1;
        EnterFolder(id);
        return 0;
      }
      case TEMPLATES_LIST_MSG_RELOAD: Reload(); return 0;
      case TEMPLATES_LIST_MSG_SELECT: {
        const auto* sel = reinterpret_cast<const TemplatesListSelection*>(p);
        EDASSERTMSG(sel, "TemplatesList: a selection without its record");
        const int32_t id = int32_t(2 * sel->index + (sel->isTemplate ? 1 : 0));
        // Index 0 is accepted only as the parent row, and that exists only below the top folder.
        // {0, 1}, the "nothing selected" answer, therefore takes the other branch, as does a row
        // not in the folder shown.
        if ((sel->index || (!sel->isTemplate && path_[1])) && CtlFrameListGetItem(Rows(), id))
          FrSendMsg(Rows(), 88, uint32_t(id), 0);
        else
          FrSendMsg(Rows(), 86, 0, 0);
        return 0;
      }
      case TEMPLATES_LIST_MSG_AGENT: {
        if (uint32_t(p) == agent_) return 0;
        // Stored before the rows are told, so a row added from here on is judged for the new
        // character.
        agent_ = uint32_t(p);
        SendToRows(TEMPLATES_ROW_MSG_AGENT, agent_);
        return 0;
      }
      // The list listens for its rows: one subscription, where each of
      // hundreds of rows made and ended its own at every rebuild.
      case GameEvtAcctTemplateSaved::kNumber: {
        const int32_t id = int32_t(2 * GameEvtValueOf<GameEvtAcctTemplateSaved>(p) + 1);
        // The saved template may lie in another folder or be of another kind, in which case there
        // is no row to tell.
        if (const FrId row = CtlFrameListGetItem(Rows(), id)) FrSendMsg(row, TEMPLATES_ROW_MSG_CHECK, 0, 0);
        return 0;
      }
      case GameEvtCharSecondaryBits::kNumber:
        if (agent_ && GameEvtRecordOf<GameEvtCharSecondaryBits>(p)->agent == agent_)
          SendToRows(TEMPLATES_ROW_MSG_CHECK, 0);
        return 0;
      case TEMPLATES_LIST_MSG_KIND: SetKind(uint32_t(p)); return 0;
      case GameEvtAcctTemplateAdded::kNumber: {
        const uint32_t index = GameEvtValueOf<GameEvtAcctTemplateAdded>(p);
        // The same event arrives for templates of both kinds and of all folders, so each is
        // filtered before a row is made.
        if (kind_ != TEMPLATE_NO_KIND && AcctTemplateKind(index) == kind_ && InFolder(index)) AddTemplateRow(index);
        return 0;
      }
      case GameEvtAcctTemplateRemoved::kNumber: {
        const int32_t id = int32_t(2 * GameEvtValueOf<GameEvtAcctTemplateRemoved>(p) + 1);
        if (CtlFrameListGetItem(Rows(), id)) FrSendMsg(Rows(), 72, uint32_t(id), 0);
        return 0;
      }
      case GameEvtAcctTemplatesScanned::kNumber:
        // The event's value is the kind scanned; a scan of another kind leaves the rows and the
        // wait panel alone.
        if (GameEvtValueOf<GameEvtAcctTemplatesScanned>(p) != kind_) return 0;
        if (const FrId wait = Child(TEMPLATES_LIST_CHILD_WAIT)) FrFadeTo(wait, FR_FADE_RELEASE, 1.0f, 0, kTplFadeSeconds);
        // A scan this list started ends inside its Reload, which rebuilds once the caption is set.
        if (!reloading_) Rebuild();
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // Rows re-sort as their checks change: collected first.
  void SendToRows(uint32_t message, uintptr_t p) {
    std::vector<FrId> rows;
    int32_t id = 0;
    for (FrId row = CtlFrameListStep(Rows(), CTL_FLIST_FIRST, 0, &id); row;
         row = CtlFrameListStep(Rows(), CTL_FLIST_NEXT, id, &id))
      rows.push_back(row);
    for (FrId row : rows)
      if (FrExists(row)) FrSendMsg(row, message, p, 0);
  }
  FrId Rows() const { return CtlViewGetContent(Child(TEMPLATES_LIST_CHILD_VIEW)); }
  // The account client's folder text: the path without its leading backslash.
  const wchar* Folder() const { return path_ + 1; }

  // Undoes the id scheme: 15 gives template 7, 14 gives folder 7, and 0 gives the parent row.
  static TemplatesListSelection Of(int32_t id) { return {uint32_t(id) / 2, uint32_t(id) & 1}; }

  // A template added anywhere shows only when it lies in the folder shown.
  bool InFolder(uint32_t index) const {
    const std::u16string name = AcctTemplateName(index), folder = Folder();
    // The folder text ends in a backslash, so "A\" takes "A\Fire" but neither "AB" nor "A\B\Fire".
    // At the top it is empty and takes each name without a backslash.
    return name.compare(0, folder.size(), folder) == 0 && name.find(u'\\', folder.size()) == std::u16string::npos;
  }

  void SetKind(uint32_t kind) {
    EDASSERTMSG(kind <= TEMPLATE_NO_KIND, "TemplatesList: a kind above 2");
    if (kind == kind_) return;
    kind_ = kind;
    // A panel left from the previous kind goes at once, without the fade; otherwise Reload would
    // find it and keep it for the new kind.
    if (const FrId wait = Child(TEMPLATES_LIST_CHILD_WAIT)) FrDestroy(wait);
    if (kind_ != TEMPLATE_NO_KIND) Reload();
    else FrSendMsg(Rows(), 70, 0, 0);
  }

  void Reload() {
    if (kind_ == TEMPLATE_NO_KIND) return;
    reloading_ = true;
    // Unloading first forces a fresh scan, so changes made on disk are picked up.
    AcctTemplateUnloadKind(kind_);
    AcctTemplateLoadKind(kind_);
    reloading_ = false;
    Caption();
    // A scan that finished inside the load call is shown here. One that is still running ends with
    // the scanned event, which calls Rebuild.
    if (AcctTemplateKindLoaded(kind_)) return Rebuild();
    if (Child(TEMPLATES_LIST_CHILD_WAIT)) return;
    const uint32_t rec[2] = {kind_, 0};
    const FrId wait = FrCreate(frameId, kTplListWaitStyle, TEMPLATES_LIST_CHILD_WAIT, TemplatesWaitProc, TplListPtr(rec),
                               nullptr);
    FrSetLayer(wait, 1);
    // OnLayout gives the panel its size, so a layout is needed once it exists.
    FrRequestLayout(frameId);
  }

  // The kind's disk folder and the current path, wrapped at the list's
  // width; set again only when the wrapped text changed.
  void Caption() {
    wchar root[ACCT_TEMPLATE_PATH_MAX];
    // Without a kind the caption shows the folder of kind 0.
    AcctTemplateKindFolder(kind_ == TEMPLATE_NO_KIND ? 0 : kind_, root);
    const FrId caption = Child(TEMPLATES_LIST_CHILD_CAPTION);
    // path_ brings its own leading backslash, so the two are joined without one.
    const std::u16string whole = std::u16string(root) + path_;
    const std::u16string wrapped = TplListWrapPath(caption, whole, captionWidth_);
    // Comparing the wrapped text catches a changed path, kind or width alike, and skips setting
    // the text when only the width moved without shifting a break.
    if (wrapped == captionShown_) return;
    captionShown_ = wrapped;
    TextArray text(128);
    TextArrayAppendIdFormat(&text, kTplTextLiteral, 7, wrapped.c_str(), 0);
    CtlTextSetText(caption, text.Data());
  }

  void Rebuild() {
    EDASSERTMSG(kind_ != TEMPLATE_NO_KIND && AcctTemplateKindLoaded(kind_), "TemplatesList: rebuilt before the scan");
    const FrId rows = Rows();
    FrPlacementHold hold;  // the rows are placed once, after the last one
    int32_t selected = 0;
    // The selection is noted by id before the rows go. When its id is still present it is selected
    // again: after going up from "\A\B\" to "\A\" a selected parent row stays selected, as id 0
    // exists in both.
    const bool had = CtlFrameListGetSelection(rows, &selected) != 0;
    FrSendMsg(rows, 70, 0, 0);
    // Only below the top folder, where path_[1] is not 0. EnterFolder relies on this, as it
    // asserts when asked to go up from the top.
    if (path_[1]) CtlFrameListAddFrame(rows, 0, 0, TemplatesListRowAProc, 0);
    uint32_t cursor = 0;
    while (AcctTemplateNextFolder(kind_, Folder(), &cursor))
      CtlFrameListAddFrame(rows, 0, int32_t(2 * cursor), TemplatesListRowAProc, cursor);
    while (AcctTemplateNextInFolder(kind_, Folder(), &cursor)) AddTemplateRow(cursor);
    if (had && CtlFrameListGetItem(rows, selected)) FrSendMsg(rows, 88, uint32_t(selected), 0);
    FrRequestLayout(frameId);
  }

  void AddTemplateRow(uint32_t index) {
    const int32_t id = int32_t(2 * index + 1);
    // Both Rebuild and the added event come through here, so a template may arrive by one way
    // only. Rebuild empties the list first for that reason.
    EDASSERTMSG(index && !CtlFrameListGetItem(Rows(), id), "TemplatesList: a template row added twice");
    const TemplatesRowRec rec{index, agent_};
    // The record carries the character: the row is judged before it is placed.
    CtlFrameListAddFrame(Rows(), 0, id, TemplatesListRowBProc, TplListPtr(&rec));
  }

  void Activate(int32_t id) {
    // The parent receives the row id as it is, 15 for template 7, and not the halved index that
    // the deselection reports.
    if (id & 1) return (void)FrNotifyParent(frameId, TEMPLATES_LIST_NOTIFY_ACTIVATE, uint32_t(id), 0);
    // The folder is entered before the parent hears of it, so a path asked for in its handler is
    // already the new one. The notification follows even when EnterFolder left the list as it was.
    EnterFolder(id);
    FrNotifyParent(frameId, TEMPLATES_LIST_NOTIFY_FOLDER, 0, 0);
  }

  void EnterFolder(int32_t id) {
    const FrId row = CtlFrameListGetItem(Rows(), id);
    if (!row) return;
    // Copied now, because Rebuild below removes the row.
    const std::u16string text = TplRowText(row);
    if (id != 0) {
      // "\" + the folder's path + "\": a longer path is never cut, since a
      // cut one names another folder.
      if (text.size() + 3 > ACCT_TEMPLATE_PATH_MAX) {
        LogMsg(1, "TemplatesList: the folder path passes %u characters; the list stays", ACCT_TEMPLATE_PATH_MAX);
        return;
      }
      path_[0] = u'\\';
      std::memcpy(path_ + 1, text.c_str(), text.size() * sizeof(wchar));
      path_[text.size() + 1] = u'\\';
      path_[text.size() + 2] = 0;
    } else {
      // Drops the closing backslash, then the last name: "\A\B\" becomes "\A\B" and then "\A\".
      // From "\A\" the walk stops at the leading backslash and leaves "\".
      size_t n = StrLenW(path_);
      EDASSERTMSG(n > 1, "TemplatesList: going up from the top folder");
      path_[--n] = 0;
      while (n > 0 && path_[n - 1] != u'\\') --n;
      EDASSERTMSG(n > 0, "TemplatesList: a path without a backslash");
      path_[n] = 0;
    }
    Caption();
    Rebuild();
  }

  // Starts and ends with a backslash once attached, the top folder being a single one. Other code
  // leans on this: path_[1] is 0 exactly at the top, and Folder ends in a backslash below it.
  wchar path_[ACCT_TEMPLATE_PATH_MAX] = {};
  float captionWidth_ = 0;
  std::u16string captionShown_;
  uint32_t agent_ = 0;
  uint32_t kind_ = TEMPLATE_NO_KIND;
  // True only during the unload and load calls in Reload; it stops the scanned event from
  // rebuilding in the middle of them.
  bool reloading_ = false;
};

}  // namespace

// Returns nonzero when a belongs after b. Folders come before templates, the parent row before
// other folders and usable templates before unusable ones; within a group natural text order
// decides, and equal texts give 0. A usable "Z" therefore stands ahead of an unusable "A".
int TemplatesListSort(FrId a, FrId b) {
  const TemplatesRowSortKey ka = TplRowSortKey(a), kb = TplRowSortKey(b);
  const uint32_t fa = ka.isFolder, fb = kb.isFolder;
  if (fa != fb) return fa == 0;
  const uint32_t wa = ka.word, wb = kb.word;
  if (fa) {
    if (wa == 0) return 0;
    if (wb == 0) return 1;
  } else if (wa != wb) {
    return wa != 0;
  }
  return StrCompareNatural(ka.text, kb.text) > 0;
}

uint32_t TemplatesListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<TemplatesList>(msg, p1, p2);
}
// Serves both folder rows and the parent row; the creation datum is the folder index, 0 for the
// parent.
uint32_t TemplatesListRowAProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<TemplatesListRowA>(msg, p1, p2);
}
// The creation datum must point to a TemplatesRowRec naming an existing template, or the row
// asserts.
uint32_t TemplatesListRowBProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<TemplatesListRowB>(msg, p1, p2);
}
uint32_t TemplatesWaitProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<TemplatesWait>(msg, p1, p2);
}
