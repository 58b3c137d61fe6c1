// The template save and load windows. The save window writes a template (a
// character's current build, or one another window handed over) under a
// name in a folder of the template list; the load window applies a stored
// template to a character. Both close after their one action and report
// the outcome as a chat line. A character that goes away (a hero
// dismissed) leaves a red warning: the load window can no longer apply,
// the save window can still save a template it already holds.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Templates/TemplatesApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Two windows are built from the same parts: a template list, a summary, and a button row whose
// middle slot holds either the action or the folder button. Events from the list, the edit and the
// game change a few fields, after which one update method derives the buttons from those fields
// and the current selection and asks for a layout. The save window keeps the template itself and
// marks it valid once it is filled; the load window keeps just the character and reads the stored
// template when it checks or applies it. An agent of 0 means no character in both.
constexpr uint32_t kTplSlButtonStyle = 0x20100, kTplSlEditStyle = 0x20100, kTplSlSummaryStyle = 0x1100,
                   kTplSlWarningStyle = 0x24080, kTplSlLabelStyle = 0x100;
constexpr uint32_t kTplSlTextClose = 24, kTplSlTextOpen = 59775, kTplSlTextUp = 27, kTplSlTextSave = 50492,
                   kTplSlTextReload = 59046, kTplSlTextName = 50801, kTplSlTextApply = 50491, kTplSlTextNone = 3;
constexpr uint32_t kTplSlTextNoteSkill = 58904, kTplSlTextNoteEquip = 58903;
constexpr uint32_t kTplSlTextSaveGone = 55528, kTplSlTextLoadGone = 54099;
constexpr uint32_t kTplSlTextSaved = 50529, kTplSlTextSaveRefused = 54103, kTplSlTextSaveFailed = 54104;
constexpr uint32_t kTplSlTextLoaded = 50524, kTplSlTextUndecodable = 54096, kTplSlTextUnreadable = 54097,
                   kTplSlTextLoadFailed = 54098;
constexpr uint32_t kTplSlWarningColour = 0xFFFC423B, kTplSlLabelColour = 0xFFFFEAB8;
// A click and an edit change are both 6; the child id, which the handlers test first, tells them
// apart.
constexpr uint32_t kTplSlClicked = 6, kTplSlEditChanged = 6, kTplSlEditEnter = 9, kTplSlEditEscape = 10;
constexpr uint32_t kTplSlNameChars = ACCT_TEMPLATE_PATH_MAX;
// The list height is used just for the windows' minimum size; in the layout the list takes
// whatever is left.
constexpr float kTplSlLeastButton = 100, kTplSlListHeight = 120;

uintptr_t TplSlPtr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

FrId TplSlButton(FrId parent, int32_t id, uint32_t text) {
  const FrId button = FrCreate(parent, kTplSlButtonStyle, id, UiCtlBtnProc, 0, nullptr);
  CtlBtnSetText(button, TextFromId(text));
  return button;
}

// The buffer has one character more than the clipped length, for the terminator: 12 characters
// need 13. It starts zeroed, and the result ends at the first zero, so an empty edit gives an
// empty string.
std::u16string TplSlEditText(FrId edit, uint32_t limit) {
  const uint32_t length = std::min(CtlEditGetTextLength(edit), limit);
  std::vector<wchar> text(length + 1, 0);
  CtlEditGetText(edit, length + 1, text.data());
  return std::u16string(text.data());
}

// The red line that says the character went away, with its name.
void TplSlWarning(FrId parent, int32_t id, uint32_t text, const std::u16string& name) {
  // The line is created when the character goes, so the layouts look it up and leave it out while
  // it does not exist.
  const FrId line = FrCreate(parent, kTplSlWarningStyle, id, CtlTextProc, 0, nullptr);
  CtlSendMsg74(line, kTplSlWarningColour);
  CtlTextSetText(line, TextFormatId(text, 10, TextEncodedOrLiteral(name.c_str()), 0));
  // A long name is cut at the window's edge: the tip reads it whole.
  FrAddHandler(line, UiCtlTipProc, 0);
  FrSetMouseMask(line, 17u, 0u);
}

// The button row both windows share: close, the action (or the folder
// button in its place), reload; as tall as its tallest button.
float TplSlButtonRow(FrId close, FrId action, FrId reload, FrRect* r, float width) {
  float tallest = 0;
  // An absent button counts as no height. With heights of 22, 24 and 22 the row is 24 high.
  for (FrId b : {close, action, reload})
    if (b) tallest = std::max(tallest, FrGetPreferredSize(b, Vec2{width, 0}).y);
  // The buttons are placed in a copy, which they narrow from the sides. The caller's rectangle
  // keeps its full width and loses just the height of the row.
  FrRect row = *r;
  // Every button at least 100 wide: a caption is never cut.
  FrSizeSpec least{4, kTplSlLeastButton, 0, 0, 0, 0, 0};
  FrPlaceInRect(close, 0x89, &row, &least);
  if (action) {
    // The size spec goes in by a pointer that is not const, so each button gets its own copy of
    // the minimum.
    FrSizeSpec spec = least;
    FrPlaceInRect(action, 0x89, &row, &spec);
  }
  FrSizeSpec spec = least;
  FrPlaceInRect(reload, 0x85, &row, &spec);
  FrInsetRect(FR_PLACE_MIN_Y, r, tallest);
  // The caller adds this height to the window's minimum size.
  return tallest;
}

// The folder button's caption for a folder row or the parent row.
void TplSlFolderButton(FrId button, const TemplatesListSelection& sel) {
  CtlBtnSetText(button, TextFromId(sel.index ? kTplSlTextOpen : kTplSlTextUp));
  FrShow(button, 1);
  FrEnable(button, 1);
}

// ---- Save window --------------------------------------------------------------------------------
class TemplatesSave : public UiCtlInstance {
 public:
  // The template is taken before any child is created, and the buttons and summary are brought up
  // to date after the last one, since both read the fields and address several children.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const TemplateSaveRequest*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "TemplatesSave: no request");
    agent_ = rec->agent;
    kind_ = rec->kind;
    EDASSERTMSG(kind_ <= TEMPLATE_EQUIPMENT, "TemplatesSave: a kind above 1");
    // Without an agent the request carries the template itself, and the name stays empty.
    if (agent_) {
      const wchar* name = ChCliGetAgentName(agent_);
      EDASSERTMSG(name, "TemplatesSave: a character without a name");
      // The name is copied because the warning and the summary's note still need it after the
      // character has gone.
      name_ = name;
    }
    Take(*rec);
    TplSlButton(frameId, TEMPLATES_SAVE_CHILD_CLOSE, kTplSlTextClose);
    TplSlButton(frameId, TEMPLATES_SAVE_CHILD_SAVE, kTplSlTextSave);
    FrShow(TplSlButton(frameId, TEMPLATES_SAVE_CHILD_OPEN, kTplSlTextOpen), 0);
    const FrId edit = FrCreate(frameId, kTplSlEditStyle, TEMPLATES_SAVE_CHILD_NAME, UiCtlEditProc, 0, nullptr);
    CtlEditSetLimit(edit, kTplSlNameChars + 1);
    const FrId list = FrCreate(frameId, 0, TEMPLATES_SAVE_CHILD_LIST, TemplatesListProc, 0, nullptr);
    FrSendMsg(list, TEMPLATES_LIST_MSG_KIND, kind_, 0);
    FrCreate(frameId, kTplSlSummaryStyle, TEMPLATES_SAVE_CHILD_SUMMARY, TemplatesSummaryProc, 0, nullptr);
    TplSlButton(frameId, TEMPLATES_SAVE_CHILD_RELOAD, kTplSlTextReload);
    const FrId label = FrCreate(frameId, kTplSlLabelStyle, TEMPLATES_SAVE_CHILD_LABEL, CtlTextProc, 0, nullptr);
    CtlSendMsg74(label, kTplSlLabelColour);
    CtlTextSetText(label, TextFromId(kTplSlTextName));
    UpdateSaveButtons();
    UpdateSaveSummary();
    // OnControl depends on these two events: the first ends the tie to the character, the second
    // brings the equipment template that Take asked for.
    FrListen(frameId, GameEvtCharHeroDeactivated::kNumber);
    FrListen(frameId, GameEvtInvEquipRecordArrived::kNumber);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case TEMPLATES_SAVE_CHILD_CLOSE:
        if (n->code == kTplSlClicked) FrDestroy(frameId);
        return;
      case TEMPLATES_SAVE_CHILD_OPEN:
        if (n->code == kTplSlClicked) OpenFolder();
        return;
      case TEMPLATES_SAVE_CHILD_SAVE:
        if (n->code == kTplSlClicked) SaveAndClose();
        return;
      case TEMPLATES_SAVE_CHILD_RELOAD:
        if (n->code == kTplSlClicked) FrSendMsg(List(), TEMPLATES_LIST_MSG_RELOAD, 0, 0);
        return;
      case TEMPLATES_SAVE_CHILD_NAME:
        if (n->code == kTplSlEditChanged) NameChanged();
        else if (n->code == kTplSlEditEnter) PressAction();
        else if (n->code == kTplSlEditEscape) FrSetFocus(0);
        return;
      case TEMPLATES_SAVE_CHILD_LIST:
        if (n->code == TEMPLATES_LIST_NOTIFY_FOLDER) {
          UpdateSaveButtons();
          UpdateSaveSummary();
        } else if (n->code == TEMPLATES_LIST_NOTIFY_ACTIVATE) {
          PressSave();
        } else if (n->code == TEMPLATES_LIST_NOTIFY_SELECTED && n->p1) {
          SelectionChanged(*reinterpret_cast<const TemplatesListSelection*>(n->p1));
        }
        return;
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    FrRect r{0, 0, size[0], size[1]};
    const FrId save = Child(TEMPLATES_SAVE_CHILD_SAVE);
    // The hidden one of save and folder button is passed over, so the row has three buttons and no
    // gap.
    const float buttons = TplSlButtonRow(Child(TEMPLATES_SAVE_CHILD_CLOSE),
                                         FrIsVisible(save) ? save : Child(TEMPLATES_SAVE_CHILD_OPEN),
                                         Child(TEMPLATES_SAVE_CHILD_RELOAD), &r, size[0]);
    FrInsetRect(FR_PLACE_MIN_Y, &r, 2);
    // The name row: the label 2 in from the left, the edit 5 after it taking the rest.
    const FrId label = Child(TEMPLATES_SAVE_CHILD_LABEL), edit = Child(TEMPLATES_SAVE_CHILD_NAME);
    const Vec2 labelSize = FrGetPreferredSize(label, Vec2{size[0], 0});
    const float editHeight = FrGetPreferredSize(edit, Vec2{size[0], 0}).y;
    const float row = std::max(labelSize.y, editHeight);
    // Label and edit are centred on the taller of the two: a label of 16 beside an edit of 24 is
    // moved by (24 - 16) / 2 = 4.
    FrSetRect(label, Vec2{r.x0 + 2, r.y0 + (row - labelSize.y) / 2}, labelSize);
    const float editX = r.x0 + 2 + labelSize.x + 5;
    // With a label 60 wide the edit starts at 2 + 60 + 5 = 67 and gets 233 of a window 300 wide.
    // If the label leaves nothing, the tiny floor keeps the width above zero.
    FrSetRect(edit, Vec2{editX, r.y0 + (row - editHeight) / 2}, Vec2{std::max(r.x1 - editX, 0.000001f), editHeight});
    FrInsetRect(FR_PLACE_MIN_Y, &r, row);
    if (const FrId warning = Child(TEMPLATES_SAVE_CHILD_WARNING)) FrPlaceInRect(warning, 0x121, &r, nullptr);
    const FrId summary = Child(TEMPLATES_SAVE_CHILD_SUMMARY);
    const float summaryHeight = FrGetPreferredSize(summary, Vec2{size[0], 0}).y;
    FrPlaceInRect(summary, 0x130, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, 4);
    FrInsetRect(FR_PLACE_MIN_Y, &r, 3);
    FrPlaceInRect(List(), 0x60, &r, nullptr);
    // Worked out at each layout, because the heights depend on the current texts. Buttons of 24, a
    // name row of 22 and a summary of 60 give 24 + 2 + 120 + 22 + 60 + 4 + 3 = 235. The width has
    // no minimum here.
    FrSetMinSize(frameId, 0, uint32_t(std::lround(buttons + 2 + kTplSlListHeight + row + summaryHeight + 4 + 3)));
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtCharHeroDeactivated::kNumber:
        CharacterGone(GameEvtRecordOf<GameEvtCharHeroDeactivated>(p)->agentId);
        return 0;
      case GameEvtInvEquipRecordArrived::kNumber:
        BagTemplateArrived(GameEvtRecordOf<GameEvtInvEquipRecordArrived>(p)->ownerKey);
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId List() const { return Child(TEMPLATES_SAVE_CHILD_LIST); }

  // The template to save: asked from the server, built from the character or handed over.
  void Take(const TemplateSaveRequest& rec) {
    // The size is counted in words of 4 bytes, the unit of the request's count: a structure of 64
    // bytes is 16 words.
    const uint32_t words = kind_ == TEMPLATE_SKILLS ? sizeof skill_ / 4 : sizeof equip_ / 4;
    if (!agent_) {
      // The copy below reads exactly this many words from the request, so a different count would
      // mean reading past its data or leaving part of the template unfilled.
      EDASSERTMSG(rec.words && rec.count == words, "TemplatesSave: a handed-over template of another size");
      // The template is copied into the window, so the request's memory is not needed after
      // OnAttach.
      std::memcpy(kind_ == TEMPLATE_SKILLS ? static_cast<void*>(&skill_) : static_cast<void*>(&equip_), rec.words,
                  words * 4);
      valid_ = true;
    } else if (kind_ == TEMPLATE_SKILLS) {
      SkillTemplateFromCharacter(agent_, &skill_);
      valid_ = true;
    } else {
      // The bag comes from the server: without one there is nothing to save yet.
      const uint32_t bag = GmItemAgentBag(agent_);
      if (!bag) return LogMsg(2, "TemplatesSave (agent %u): the character has no equipment bag yet", agent_);
      // valid_ stays false until BagTemplateArrived sees the answer. In the meantime the save
      // button is shown disabled.
      ItCliRequestBagTemplate(bag);
    }
  }

  TemplatesListSelection Selection() const { return TemplatesListSelected(List()); }
  std::u16string Name() const { return TplSlEditText(Child(TEMPLATES_SAVE_CHILD_NAME), kTplSlNameChars); }
  // The code must be able to hold it, or the account client writes nothing.
  bool Encodable() const {
    return kind_ == TEMPLATE_SKILLS ? SkillTemplateEncodable(&skill_) : EquipTemplateEncodable(&equip_);
  }

  // The folder button appears just when there is a template to save and the selected row is a
  // folder or the way up. Without a template, save stays in the slot, disabled.
  void UpdateSaveButtons() {
    const TemplatesListSelection sel = Selection();
    const FrId save = Child(TEMPLATES_SAVE_CHILD_SAVE), open = Child(TEMPLATES_SAVE_CHILD_OPEN);
    if (valid_ && !sel.isTemplate) {
      FrShow(save, 0);
      TplSlFolderButton(open, sel);
    } else {
      FrShow(open, 0);
      FrShow(save, 1);
      // Saving needs three things at once: a template, one its code can hold, and a name.
      // SaveAndClose asserts the name again.
      FrEnable(save, valid_ && Encodable() && !Name().empty());
    }
    FrRequestLayout(frameId);
  }

  void UpdateSaveSummary() {
    const FrId summary = Child(TEMPLATES_SAVE_CHILD_SUMMARY);
    const std::u16string typed = Name();
    // The note is the typed name if there is one, else a text naming the character, else the fixed
    // text for a template that was handed over.
    const wchar* note = !typed.empty() ? TextEncodedOrLiteral(typed.c_str())
                        : !name_.empty()
                            ? TextFormatId(kind_ == TEMPLATE_SKILLS ? kTplSlTextNoteSkill : kTplSlTextNoteEquip, 10,
                                           TextEncodedOrLiteral(name_.c_str()), 0)
                            : TextFromId(kTplSlTextNone);
    FrSendMsg(summary, TEMPLATES_SUMMARY_MSG_NOTE, TplSlPtr(note), 0);
    // Stored index 0 empties the summary while the template is still on its way.
    if (!valid_) FrSendMsg(summary, TEMPLATES_SUMMARY_MSG_STORED, 0, 0);
    else if (kind_ == TEMPLATE_SKILLS) FrSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILL, TplSlPtr(&skill_), 0);
    else FrSendMsg(summary, TEMPLATES_SUMMARY_MSG_EQUIP, TplSlPtr(&equip_), 0);
    // Another note or template can change the summary's preferred height, on which both the list
    // and the minimum size depend.
    FrRequestLayout(frameId);
  }

  void OpenFolder() {
    FrSendMsg(List(), TEMPLATES_LIST_MSG_OPEN, 0, 0);
    UpdateSaveButtons();
  }
  // Enter: the save button when it is shown, else the folder button.
  void PressAction() {
    if (FrIsVisible(Child(TEMPLATES_SAVE_CHILD_SAVE))) PressSave();
    else if (FrIsVisible(Child(TEMPLATES_SAVE_CHILD_OPEN))) OpenFolder();
  }
  // Enter in the edit and activating a list row both come through here without touching the
  // button, so its state is tested to keep them from passing a refusal.
  void PressSave() {
    const FrId save = Child(TEMPLATES_SAVE_CHILD_SAVE);
    if (FrIsVisible(save) && FrIsEnabled(save)) SaveAndClose();
  }

  // Turns typing into a list selection. A name ending in a backslash means a folder of the current
  // one, or the way up for "..\"; other text is looked up as a template in this folder. The
  // buttons and summary then follow the new selection.
  void NameChanged() {
    std::u16string name = Name();
    wchar path[ACCT_TEMPLATE_PATH_MAX] = {};
    FrSendMsg(List(), TEMPLATES_LIST_MSG_PATH, TplSlPtr(path), 0);
    // The folder and template lookups want the path without its leading backslash, so "\Builds\"
    // is searched as "Builds\".
    const wchar* folder = path[0] == u'\\' ? path + 1 : path;
    if (!name.empty() && name.back() == u'\\') {
      name.pop_back();
      uint32_t cursor = 0, found = 0;
      // The cursor starts at 0, is moved on by each call and doubles as the index of the entry
      // just reached. The first match ends the loop; found stays 0 if the folders run out.
      while (!found && AcctTemplateNextFolder(kind_, folder, &cursor)) {
        const std::u16string full = AcctTemplateFolderPath(cursor);
        // A folder of the top level has no backslash in its path.
        const size_t slash = full.rfind(u'\\');
        // Only the last part is compared, so "PvP" typed in "Builds" matches the folder
        // "Builds\PvP".
        const std::u16string last = slash == std::u16string::npos ? full : full.substr(slash + 1);
        if (StrCmpIW(last.c_str(), name.c_str()) == 0) found = cursor;
      }
      TemplatesListSelection select{found, 0};
      // An unknown folder leaves the text, the selection and the buttons as they are, so typing
      // can go on. For ".." the index 0 is kept, which selects the way up.
      if (!found && name != u"..") return;
      FrSendMsg(List(), TEMPLATES_LIST_MSG_SELECT, TplSlPtr(&select), 0);
      // The folder part has been used up by the selection, so the edit is emptied for the
      // template's own name.
      CtlEditSetText(Child(TEMPLATES_SAVE_CHILD_NAME), u"");
    } else {
      uint32_t cursor = 0, found = 0;
      const std::u16string prefix = folder;
      while (!found && AcctTemplateNextInFolder(kind_, folder, &cursor)) {
        const std::u16string stored = AcctTemplateName(cursor);
        // Cuts the folder off by its length: "Builds\Monk" without the 7 characters of "Builds\"
        // is "Monk". The smaller of the two lengths keeps substr from throwing if a stored name is
        // shorter than the folder.
        const std::u16string last = stored.substr(std::min(prefix.size(), stored.size()));
        if (StrCmpIW(last.c_str(), name.c_str()) == 0) found = cursor;
      }
      // A name that matches nothing selects a template with index 0. That marks a new template,
      // and the save button then takes the place of the folder button.
      const TemplatesListSelection select{found, 1};
      FrSendMsg(List(), TEMPLATES_LIST_MSG_SELECT, TplSlPtr(&select), 0);
    }
    UpdateSaveButtons();
    UpdateSaveSummary();
  }

  // A template row puts its bare name into the edit and a folder row clears it. A selection with
  // index 0 leaves the text alone, so the empty match that NameChanged sends cannot wipe the name
  // being typed.
  void SelectionChanged(const TemplatesListSelection& sel) {
    if (sel.isTemplate && sel.index) {
      const std::u16string stored = AcctTemplateName(sel.index);
      const size_t slash = stored.rfind(u'\\');
      CtlEditSetText(Child(TEMPLATES_SAVE_CHILD_NAME),
                     (slash == std::u16string::npos ? stored : stored.substr(slash + 1)).c_str());
    } else if (!sel.isTemplate && sel.index) {
      CtlEditSetText(Child(TEMPLATES_SAVE_CHILD_NAME), u"");
    }
    UpdateSaveButtons();
    UpdateSaveSummary();
  }

  void SaveAndClose() {
    const std::u16string name = Name();
    EDASSERTMSG(!name.empty(), "TemplatesSave: saving without a name");
    wchar folder[ACCT_TEMPLATE_PATH_MAX] = {};
    FrSendMsg(List(), TEMPLATES_LIST_MSG_PATH, TplSlPtr(folder), 0);
    const std::u16string path = std::u16string(folder) + name;
    uint32_t result = ACCT_TEMPLATE_OK;
    if (kind_ == TEMPLATE_EQUIPMENT) AcctEquipTemplateWrite(0, path.c_str(), &equip_, &result);
    else AcctSkillTemplateWrite(0, path.c_str(), &skill_, &result);
    // A file error has its own text; other failures share the general one.
    const uint32_t text = result == ACCT_TEMPLATE_OK           ? kTplSlTextSaved
                          : result == ACCT_TEMPLATE_FILE_ERROR ? kTplSlTextSaveRefused
                                                               : kTplSlTextSaveFailed;
    CommCliPostText(TEMPLATES_MANAGE_CHAT_CHANNEL,
                    TextFormatId(text, 10, TemplateKindText(0, kind_), 8, path.c_str(), 0));
    // The window closes after a failed write as well, leaving the chat line as the sign of what
    // happened.
    FrDestroy(frameId);
  }

  void CharacterGone(uint32_t agent) {
    // Other characters' events are ignored, and so is a repeat for this one, since agent_ is 0
    // after the first.
    if (!agent_ || agent != agent_) return;
    agent_ = 0;
    // A template already held no longer depends on the character, so there is nothing to warn of
    // and saving goes on as before.
    if (valid_) return;
    TplSlWarning(frameId, TEMPLATES_SAVE_CHILD_WARNING, kTplSlTextSaveGone, name_);
    FrSendMsg(List(), TEMPLATES_LIST_MSG_AGENT, 0, 0);
    // Besides the buttons, this asks for the layout that gives the new warning line its place.
    UpdateSaveButtons();
  }

  void BagTemplateArrived(uint32_t bag) {
    // Answers are taken once. A later record for the same bag is dropped, so the template does not
    // change under the user, and with the character gone a late answer is dropped too.
    if (valid_ || !agent_ || kind_ != TEMPLATE_EQUIPMENT) return;
    // The event names whichever bag arrived, so it is compared with the character's bag as it is
    // now. A bag of 0 matches nothing.
    const uint32_t own = GmItemAgentBag(agent_);
    if (!own || bag != own) return;
    TemplatesCopyBagTemplate(bag, &equip_);
    valid_ = true;
    UpdateSaveButtons();
    UpdateSaveSummary();
  }

  // 0 when the template was handed over, and again once the character has gone.
  uint32_t agent_ = 0;
  std::u16string name_;
  uint32_t kind_ = TEMPLATE_NO_KIND;
  // Set once the structure for kind_ is filled, and not cleared afterwards. The other structure
  // stays zeroed.
  bool valid_ = false;
  EquipTemplate equip_{};
  SkillTemplate skill_{};
};

// ---- Load window --------------------------------------------------------------------------------
class TemplatesLoad : public UiCtlInstance {
 public:
  // The character is required here, unlike in the save window, because applying has no other
  // target. Its name is copied for the warning and the chat line, which can come after it has
  // left.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const TemplateLoadRequest*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "TemplatesLoad: no request");
    kind_ = rec->kind;
    agent_ = rec->agent;
    EDASSERTMSG(kind_ <= TEMPLATE_EQUIPMENT, "TemplatesLoad: a kind above 1");
    EDASSERTMSG(agent_, "TemplatesLoad: no character");
    const wchar* name = ChCliGetAgentName(agent_);
    EDASSERTMSG(name, "TemplatesLoad: a character without a name");
    name_ = name;
    TplSlButton(frameId, TEMPLATES_LOAD_CHILD_CLOSE, kTplSlTextClose);
    TplSlButton(frameId, TEMPLATES_LOAD_CHILD_APPLY, kTplSlTextApply);
    FrShow(TplSlButton(frameId, TEMPLATES_LOAD_CHILD_OPEN, kTplSlTextOpen), 0);
    TplSlButton(frameId, TEMPLATES_LOAD_CHILD_RELOAD, kTplSlTextReload);
    const FrId summary =
        FrCreate(frameId, kTplSlSummaryStyle, TEMPLATES_LOAD_CHILD_SUMMARY, TemplatesSummaryProc, 0, nullptr);
    FrSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, agent_, 0);
    const FrId list = FrCreate(frameId, 0, TEMPLATES_LOAD_CHILD_LIST, TemplatesListProc, 0, nullptr);
    FrSendMsg(list, TEMPLATES_LIST_MSG_AGENT, agent_, 0);
    FrSendMsg(list, TEMPLATES_LIST_MSG_KIND, kind_, 0);
    // Called after the last child exists, as it reads the list's selection and changes both
    // buttons of the middle slot.
    UpdateLoadButtons();
    FrListen(frameId, GameEvtCharHeroDeactivated::kNumber);
    // Check asks about the party for skill templates, so the apply button must be judged again
    // when this event comes.
    FrListen(frameId, GameEvtPartyBusy::kNumber);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case TEMPLATES_LOAD_CHILD_CLOSE:
        if (n->code == kTplSlClicked) FrDestroy(frameId);
        return;
      case TEMPLATES_LOAD_CHILD_APPLY:
        if (n->code == kTplSlClicked) PressApply();
        return;
      case TEMPLATES_LOAD_CHILD_OPEN:
        if (n->code != kTplSlClicked) return;
        FrSendMsg(List(), TEMPLATES_LIST_MSG_OPEN, 0, 0);
        UpdateLoadButtons();
        return;
      case TEMPLATES_LOAD_CHILD_RELOAD:
        if (n->code == kTplSlClicked) FrSendMsg(List(), TEMPLATES_LIST_MSG_RELOAD, 0, 0);
        return;
      case TEMPLATES_LOAD_CHILD_LIST:
        if (n->code == TEMPLATES_LIST_NOTIFY_FOLDER) {
          UpdateLoadButtons();
          // The template shown before belongs to another folder, so the summary is emptied with
          // stored index 0.
          FrSendMsg(Child(TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_STORED, 0, 0);
        } else if (n->code == TEMPLATES_LIST_NOTIFY_ACTIVATE) {
          PressApply();
        } else if (n->code == TEMPLATES_LIST_NOTIFY_SELECTED && n->p1) {
          // The record belongs to the sender and is copied before the button update runs other
          // calls.
          const auto sel = *reinterpret_cast<const TemplatesListSelection*>(n->p1);
          UpdateLoadButtons();
          // Moving to a folder row leaves the last template in the summary.
          if (sel.isTemplate)
            FrSendMsg(Child(TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_STORED, sel.index, 0);
        }
        return;
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    FrRect r{0, 0, size[0], size[1]};
    const FrId apply = Child(TEMPLATES_LOAD_CHILD_APPLY);
    const float buttons = TplSlButtonRow(Child(TEMPLATES_LOAD_CHILD_CLOSE),
                                         FrIsVisible(apply) ? apply : Child(TEMPLATES_LOAD_CHILD_OPEN),
                                         Child(TEMPLATES_LOAD_CHILD_RELOAD), &r, size[0]);
    FrInsetRect(FR_PLACE_MIN_Y, &r, 1);
    if (const FrId warning = Child(TEMPLATES_LOAD_CHILD_WARNING)) FrPlaceInRect(warning, 0x121, &r, nullptr);
    const FrId summary = Child(TEMPLATES_LOAD_CHILD_SUMMARY);
    const float summaryHeight = FrGetPreferredSize(summary, Vec2{size[0], 0}).y;
    FrPlaceInRect(summary, 0x121, &r, nullptr);
    FrInsetRect(FR_PLACE_MIN_Y, &r, 3);
    FrPlaceInRect(List(), 0x60, &r, nullptr);
    // Buttons of 24 and a summary of 60 give a least height of 24 + 120 + 1 + 60 + 3 = 208.
    FrSetMinSize(frameId, 0, uint32_t(std::lround(buttons + kTplSlListHeight + 1 + summaryHeight + 3)));
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtCharHeroDeactivated::kNumber:
        CharacterGone(GameEvtRecordOf<GameEvtCharHeroDeactivated>(p)->agentId);
        return 0;
      case GameEvtPartyBusy::kNumber: UpdateLoadButtons(); return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId List() const { return Child(TEMPLATES_LOAD_CHILD_LIST); }

  TemplatesListSelection Selection() const { return TemplatesListSelected(List()); }

  // Apply is enabled just for a template row with an index, while the character is present and
  // Check agrees. A refusal with a reason becomes the button's tooltip.
  void UpdateLoadButtons() {
    const TemplatesListSelection sel = Selection();
    const FrId apply = Child(TEMPLATES_LOAD_CHILD_APPLY), open = Child(TEMPLATES_LOAD_CHILD_OPEN);
    const wchar* refusal = nullptr;
    bool usable = false;
    if (sel.isTemplate) {
      if (sel.index && agent_) usable = Check(sel.index, &refusal);
      FrShow(open, 0);
      FrShow(apply, 1);
    } else {
      FrShow(apply, 0);
      TplSlFolderButton(open, sel);
    }
    // Set even while the button is hidden, so a state left from an earlier template does not
    // remain for PressApply to find.
    FrEnable(apply, usable);
    // The tooltip's data size is in bytes: a text of 20 characters of 2 bytes gives 40. Without a
    // refusal the old tooltip is removed, or it would explain a template no longer selected.
    if (refusal) FrSetTooltip(apply, 0, UiTipTextProc, refusal, uint32_t((TextTermOf(refusal) - refusal) * sizeof(wchar)));
    else FrClearTooltip(apply);
    FrRequestLayout(frameId);
  }

  // Whether the stored template can be applied to the character; the refusal's text when it cannot.
  bool Check(uint32_t index, const wchar** refusal) const {
    uint32_t result = ACCT_TEMPLATE_OK, reasons = 0;
    // The kind is read from the stored template and decides which structure is read and which
    // check runs.
    const uint32_t kind = AcctTemplateKind(index);
    EDASSERTMSG(kind <= TEMPLATE_EQUIPMENT, "TemplatesLoad: a stored template of a kind above 1");
    if (kind == TEMPLATE_EQUIPMENT) {
      EquipTemplate tpl{};
      if (!AcctTemplateReadEquip(index, &tpl, &result)) return false;
      uint32_t profession = TEMPLATE_PROFESSION_NONE;
      if (EquipTemplateCheck(agent_, &tpl, &reasons, &profession)) return true;
      // A profession above the known range, such as the initial value when the check names none,
      // is passed on as 0.
      if (reasons) *refusal = TemplateReasonText(agent_, reasons, profession <= TEMPLATE_PROFESSION_MAX ? profession : 0, 0);
      return false;
    }
    SkillTemplate tpl{};
    if (!AcctTemplateReadSkill(index, &tpl, &result)) return false;
    // A skill template also needs the party test to be false. If that alone stands in the way,
    // reasons can be 0, and the refusal has no text.
    if (SkillTemplateCheck(agent_, &tpl, &reasons) && !PyCliTestPartyWord()) return true;
    if (reasons) *refusal = TemplateReasonText(agent_, reasons, tpl.primary, tpl.secondary);
    return false;
  }

  // Shared by the button and by activating a list row. The row can be activated while apply is
  // hidden or disabled, hence the test; after it the window closes whether or not the template
  // could be read.
  void PressApply() {
    const FrId apply = Child(TEMPLATES_LOAD_CHILD_APPLY);
    if (!FrIsVisible(apply) || !FrIsEnabled(apply)) return;
    Apply();
    FrDestroy(frameId);
  }

  void Apply() {
    const TemplatesListSelection sel = Selection();
    EDASSERTMSG(sel.isTemplate && sel.index, "TemplatesLoad: applying without a selected template");
    uint32_t result = ACCT_TEMPLATE_OK;
    bool ok = false;
    if (kind_ == TEMPLATE_EQUIPMENT) {
      EquipTemplate tpl{};
      // The template is read again, as Check keeps no copy. A read that fails now leaves the
      // character unchanged and gives the code that picks the chat text.
      ok = AcctTemplateReadEquip(sel.index, &tpl, &result) != 0;
      if (ok) EquipTemplateApply(agent_, &tpl);
    } else {
      SkillTemplate tpl{};
      ok = AcctTemplateReadSkill(sel.index, &tpl, &result) != 0;
      if (ok) SkillTemplateApply(agent_, &tpl);
    }
    // The read's return value decides success; result only tells the failures apart: undecodable,
    // unreadable, or anything else.
    const uint32_t text = ok                                    ? kTplSlTextLoaded
                          : result == ACCT_TEMPLATE_UNDECODABLE ? kTplSlTextUndecodable
                          : result == ACCT_TEMPLATE_FILE_ERROR  ? kTplSlTextUnreadable
                                                                : kTplSlTextLoadFailed;
    CommCliPostText(TEMPLATES_MANAGE_CHAT_CHANNEL,
                    TextFormatId(text, 10, TextEncodedOrLiteral(name_.c_str()), 11, TemplateKindText(0, kind_), 9,
                                 AcctTemplateName(sel.index), 0));
  }

  // Unlike the save window this one warns in every case, since it holds no template that could be
  // used without the character.
  void CharacterGone(uint32_t agent) {
    if (!agent_ || agent != agent_) return;
    agent_ = 0;
    TplSlWarning(frameId, TEMPLATES_LOAD_CHILD_WARNING, kTplSlTextLoadGone, name_);
    // The list and the summary were given the agent in OnAttach and have to be told that it no
    // longer counts.
    FrSendMsg(List(), TEMPLATES_LIST_MSG_AGENT, 0, 0);
    FrSendMsg(Child(TEMPLATES_LOAD_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_AGENT, 0, 0);
    // With agent_ at 0 the apply button can no longer be enabled, whatever is selected. The call
    // also requests the layout that places the warning.
    UpdateLoadButtons();
  }

  uint32_t kind_ = TEMPLATE_NO_KIND;
  uint32_t agent_ = 0;
  std::u16string name_;
};

}  // namespace

// Each procedure binds the messages of its frame to one of the two window classes; the request
// record reaches OnAttach as the creation datum.
uint32_t TemplatesSaveProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<TemplatesSave>(msg, p1, p2);
}
uint32_t TemplatesLoadProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<TemplatesLoad>(msg, p1, p2);
}
