// The template code window: the code of a character's build (or of a code
// the player typed, pasted or chose in chat), checked against the player's
// own character, applied to it, handed to the save window or posted into
// chat as a "[name;code]" link. An equipment build comes from the server, so
// that window waits for the bag's template before it shows anything.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Character/ChCliApi.h"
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

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Shows one skill or equipment template as editable code text beside a name and a summary, and
// lets the player apply, save or link it. With a character in the request the template is built
// from that character and encoded into the code edit; without one the request's code is put in the
// edit and decoded. Later edits run the decoding path again. Both paths end in the same template
// members, from which the buttons and the summary are refreshed, and the buttons must be refreshed
// first because that step empties the templates when the code is unusable.
constexpr uint32_t kTplCodeButtonStyle = 0x20300, kTplCodeEditStyle = 0x300, kTplCodeNameStyle = 0x20300,
                   kTplCodeSummaryStyle = 0x300, kTplCodeLabelStyle = 0x20300;
constexpr uint32_t kTplCodeTextClose = 24, kTplCodeTextApply = 50491, kTplCodeTextSave = 50492,
                   kTplCodeTextLink = 59954, kTplCodeTextCodeLabel = 59956, kTplCodeTextNameLabel = 50801;
constexpr uint32_t kTplCodeTextNameSkill = 44160, kTplCodeTextNameEquip = 59955;
constexpr uint32_t kTplCodeTextNoteSkill = 58904, kTplCodeTextNoteEquip = 58903;
// The name key ties the FrSetText call in Show to its answer in OnDecodedText; a different key
// there would make the decoded name be ignored.
constexpr uint32_t kTplCodeNameKey = 5, kTplCodeNotifyClick = 6;
// Counts the terminator, so a link carries at most 259 characters of the name edit.
constexpr uint32_t kTplCodeNameChars = 260;
constexpr float kTplCodeEditWidth = 300, kTplCodeButtonWidth = 100;

// Two flags must not be confused: valid_ says there is a template for the summary to show,
// codeValid_ says the template has a usable code. After text that does not decode, valid_ is true
// and codeValid_ is false, and the summary is handed an emptied template.
class TemplatesCode : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const TemplateCodeRequest*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "TemplatesCode: no request");
    agent_ = rec->agent;
    kind_ = rec->kind;
    // The rest of the class treats whatever is not TEMPLATE_SKILLS as equipment, so
    // TEMPLATE_NO_KIND has to be stopped here.
    EDASSERTMSG(kind_ <= TEMPLATE_EQUIPMENT, "TemplatesCode: a kind above 1");
    if (agent_) {
      const wchar* name = ChCliGetAgentName(agent_);
      EDASSERTMSG(name, "TemplatesCode: a character without a name");
      TextArrayAppend(&name_, name);
    }
    Button(TEMPLATES_CODE_CHILD_CLOSE, kTplCodeTextClose);
    Button(TEMPLATES_CODE_CHILD_APPLY, kTplCodeTextApply);
    Button(TEMPLATES_CODE_CHILD_SAVE, kTplCodeTextSave);
    Button(TEMPLATES_CODE_CHILD_LINK, kTplCodeTextLink);
    Label(TEMPLATES_CODE_CHILD_CODE_LABEL, kTplCodeTextCodeLabel);
    Label(TEMPLATES_CODE_CHILD_NAME_LABEL, kTplCodeTextNameLabel);
    FrCreate(frameId, kTplCodeEditStyle, TEMPLATES_CODE_CHILD_CODE, UiCtlEditProc, 0, nullptr);
    FrCreate(frameId, kTplCodeNameStyle, TEMPLATES_CODE_CHILD_NAME, UiCtlEditProc, 0, nullptr);
    FrCreate(frameId, kTplCodeSummaryStyle, TEMPLATES_CODE_CHILD_SUMMARY, TemplatesSummaryProc, 0, nullptr);
    FrSendMsg(Child(TEMPLATES_CODE_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_AGENT, agent_, 0);
    // The children must exist by now, since both branches write into the edits and switch the
    // buttons.
    if (agent_) {
      Build();
      Show();
    } else {
      // A null label becomes an empty string, so it can be dereferenced below; an empty one is
      // sent to the summary as a null title.
      const wchar* label = rec->label ? rec->label : u"";
      FrSendMsg(Child(TEMPLATES_CODE_CHILD_SUMMARY), TEMPLATES_SUMMARY_MSG_TITLE,
                reinterpret_cast<uintptr_t>(*label ? TextEncodedOrLiteral(label) : nullptr), 0);
      CtlEditSetText(Child(TEMPLATES_CODE_CHILD_NAME), label);
      CtlEditSetText(Child(TEMPLATES_CODE_CHILD_CODE), rec->code ? rec->code : u"");
      // Parse reads the code back from the edit rather than from the request, so the edit has to
      // be filled before this call.
      Parse();
    }
    UpdateSummary();
    FrListen(frameId, GameEvtInvEquipRecordArrived::kNumber);
    FrListen(frameId, GameEvtPartyBusy::kNumber);
  }

  // Buttons and edits report through the same notification code, so the child id alone tells a
  // press from a change of text. A change in either edit decodes the code again, which also brings
  // the link button up to date with the name.
  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (!rec || rec->code != kTplCodeNotifyClick) return;
    switch (rec->childId) {
      case TEMPLATES_CODE_CHILD_CLOSE: FrDestroy(frameId); return;
      case TEMPLATES_CODE_CHILD_APPLY: Apply(); return;
      case TEMPLATES_CODE_CHILD_SAVE: Save(); return;
      case TEMPLATES_CODE_CHILD_LINK: SendLink(); return;
      case TEMPLATES_CODE_CHILD_CODE:
      case TEMPLATES_CODE_CHILD_NAME: Parse(); return;
      default: return;
    }
  }

  void OnDecodedText(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrDecodedTextRec*>(p);
    if (!rec || rec->key != kTplCodeNameKey) return;
    CtlEditSetText(Child(TEMPLATES_CODE_CHILD_NAME), rec->text ? rec->text : u"");
    // The link button follows the name, whenever the answer comes.
    UpdateLink();
  }

  // Each placement works on what the earlier ones left of r, so the order of the calls is the
  // layout: summary, name row, code row, then the buttons.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    const float h = FrGetLineHeight(frameId) * 0.5f;
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(Child(TEMPLATES_CODE_CHILD_SUMMARY), 0x112, &r, nullptr);
    Row(&r, h, TEMPLATES_CODE_CHILD_NAME_LABEL, TEMPLATES_CODE_CHILD_NAME);
    Row(&r, h, TEMPLATES_CODE_CHILD_CODE_LABEL, TEMPLATES_CODE_CHILD_CODE);
    FrInsetRect(FR_PLACE_MAX_Y, &r, h);
    // The three buttons use the same placement flags and are kept apart by the inset after each
    // one; the link button then takes its place in the remainder.
    for (int32_t id : {TEMPLATES_CODE_CHILD_CLOSE, TEMPLATES_CODE_CHILD_SAVE, TEMPLATES_CODE_CHILD_APPLY}) {
      FrSizeSpec spec{4, kTplCodeButtonWidth, 0, 0, 0, 0, 0};
      FrPlaceInRect(Child(id), 0x98, &r, &spec);
      FrInsetRect(FR_PLACE_MAX_X, &r, h);
    }
    FrSizeSpec link{4, kTplCodeButtonWidth, 0, 0, 0, 0, 0};
    FrPlaceInRect(Child(TEMPLATES_CODE_CHILD_LINK), 0x118, &r, &link);
  }

  // Adds up the same pieces and gaps that OnLayout places, so a change in one needs the matching
  // change in the other. With a line height of 20, h is 10: a label 80 wide makes its row 80 + 10
  // + 300 = 390, while four buttons at their minimum take 4 x 100 + 3 x 10 = 430, so the buttons
  // set the width unless the summary is wider.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const float h = FrGetLineHeight(frameId) * 0.5f;
    // A skill summary is measured at no more than 300: an available width of 0 or 500 gives 300,
    // and 250 stays 250. Equipment is measured at the available width unchanged.
    const float summaryWidth =
        kind_ == TEMPLATE_SKILLS && (rec->availWidth <= 0 || rec->availWidth > kTplCodeEditWidth) ? kTplCodeEditWidth
                                                                                   : rec->availWidth;
    const Vec2 summary = FrGetPreferredSize(Child(TEMPLATES_CODE_CHILD_SUMMARY), Vec2{summaryWidth, rec->availHeight});
    float width = summary.x, height = summary.y;
    for (auto [label, edit] : {std::pair{TEMPLATES_CODE_CHILD_NAME_LABEL, TEMPLATES_CODE_CHILD_NAME},
                               std::pair{TEMPLATES_CODE_CHILD_CODE_LABEL, TEMPLATES_CODE_CHILD_CODE}}) {
      const float editHeight = EditHeight(edit);
      const Vec2 text = FrGetPreferredSize(Child(label), Vec2{rec->availWidth, 0});
      width = std::max(width, text.x + h + kTplCodeEditWidth);
      height += h + std::max(text.y, editHeight);
    }
    float buttons = 3 * h, tallest = 0;
    for (int32_t id : {TEMPLATES_CODE_CHILD_CLOSE, TEMPLATES_CODE_CHILD_SAVE, TEMPLATES_CODE_CHILD_APPLY,
                       TEMPLATES_CODE_CHILD_LINK}) {
      const Vec2 b = FrGetPreferredSize(Child(id), Vec2{rec->availWidth, 0});
      buttons += std::max(b.x, kTplCodeButtonWidth);
      tallest = std::max(tallest, b.y);
    }
    *rec->answer = Vec2{std::max(width, buttons), height + h + tallest};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtInvEquipRecordArrived::kNumber:
        // The event names the bag it is about; BagTemplateArrived drops those of other bags.
        BagTemplateArrived(GameEvtRecordOf<GameEvtInvEquipRecordArrived>(p)->ownerKey);
        return 0;
      // The party state is one of the conditions for applying a skill template, so the apply
      // button has to be judged again when it changes.
      case GameEvtPartyBusy::kNumber: Parse(); return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  void Button(int32_t id, uint32_t text) {
    CtlBtnSetText(FrCreate(frameId, kTplCodeButtonStyle, id, UiCtlBtnProc, 0, nullptr), TextFromId(text));
  }
  void Label(int32_t id, uint32_t text) {
    CtlTextSetText(FrCreate(frameId, kTplCodeLabelStyle, id, CtlTextProc, 0, nullptr), TextFromId(text));
  }
  float EditHeight(int32_t edit) const {
    return FrGetPreferredSize(Child(edit), Vec2{kTplCodeEditWidth, 0}).y;
  }
  // A label and its edit side by side under what is placed already; the edit exactly 300 wide.
  void Row(FrRect* r, float h, int32_t label, int32_t edit) {
    // The label and the edit use up width in r. Putting both sides back at the end gives the next
    // row the full width, while the height used stays taken.
    const float left = r->x0, right = r->x1;
    FrInsetRect(FR_PLACE_MAX_Y, r, h);
    FrSizeSpec text{0x20, 0, EditHeight(edit), 0, 0, 0, 0};
    FrPlaceInRect(Child(label), 0x94, r, &text);
    FrInsetRect(FR_PLACE_MIN_X, r, h);
    FrSizeSpec field{1, kTplCodeEditWidth, 0, 0, 0, 0, 0};
    FrPlaceInRect(Child(edit), 0x114, r, &field);
    r->x0 = left, r->x1 = right;
  }

  // The limit includes the terminator and must be at least 1, because limit - 1 is unsigned and
  // would wrap at 0. A text of 300 characters with a limit of 260 is cut to 259 in a buffer of
  // 260. The zero-filled buffer is one unit longer than the text, so callers can scan to the
  // terminator.
  std::vector<wchar> EditText(int32_t id, uint32_t limit) const {
    const FrId edit = Child(id);
    const uint32_t length = std::min(CtlEditGetTextLength(edit), limit - 1);
    std::vector<wchar> text(length + 1, 0);
    CtlEditGetText(edit, length + 1, text.data());
    return text;
  }

  // A skill build is ready on return, so the caller can show it at once. An equipment build is
  // merely requested here: valid_ stays false on return, which makes the Show that follows do
  // nothing, and the work resumes in BagTemplateArrived.
  void Build() {
    if (kind_ == TEMPLATE_SKILLS) {
      SkillTemplateFromCharacter(agent_, &skill_);
      valid_ = true;
      return;
    }
    const uint32_t bag = GmItemAgentBag(agent_);
    valid_ = false;
    UpdateButtons(false);  // nothing to apply, save or link until the server answers
    // The bag comes from the server: until it has sent one there is nothing
    // to ask for, and the window stays empty.
    if (!bag) return LogMsg(2, "TemplatesCode (agent %u): the character has no equipment bag yet", agent_);
    ItCliRequestBagTemplate(bag);
  }

  void BagTemplateArrived(uint32_t bag) {
    // Once a template is held, later records are ignored, so they do not overwrite what the player
    // has typed since.
    if (valid_ || !agent_ || kind_ != TEMPLATE_EQUIPMENT) return;
    const uint32_t own = GmItemAgentBag(agent_);
    if (!own || bag != own) return;
    TemplatesCopyBagTemplate(bag, &equip_);
    valid_ = true;
    Show();
    UpdateSummary();
  }

  // Turns the held template into code text. A build that cannot be encoded leaves the code edit
  // empty, and UpdateButtons(false) then clears the template too, so callers refresh the summary
  // afterwards.
  void Show() {
    if (!valid_) return;
    const bool encodable = kind_ == TEMPLATE_SKILLS ? SkillTemplateEncodable(&skill_) : EquipTemplateEncodable(&equip_);
    StrCharArrayW code(128);
    if (encodable) {
      if (kind_ == TEMPLATE_SKILLS) AcctSkillTemplateEncode(&skill_, &code);
      else AcctEquipTemplateEncode(&equip_, &code);
    } else {
      LogMsg(2, "TemplatesCode (agent %u): the build cannot be written as a code", agent_);
    }
    CtlEditSetText(Child(TEMPLATES_CODE_CHILD_CODE), code.Count() ? code.Data() : u"");
    // Set before FrSetText because the decoded name leads to UpdateLink, which reads this flag,
    // and that answer may come at any time.
    codeValid_ = encodable;
    // A name is suggested just for the player's own character; for a hero the name edit is left as
    // it is and the link button waits for the player to type one.
    if (agent_ == ChCliGetPlayerChar())
      FrSetText(frameId,
                TextFormatId(kind_ == TEMPLATE_SKILLS ? kTplCodeTextNameSkill : kTplCodeTextNameEquip, 10,
                             TextEncodedOrLiteral(name_.Data()), 0),
                kTplCodeNameKey);
    UpdateButtons(encodable);
  }

  // Decodes straight into the member template. On failure UpdateButtons(false) resets it, so
  // nothing half decoded remains, and for that reason it has to run before UpdateSummary. The
  // result word is not used; the return value decides.
  void Parse() {
    const std::vector<wchar> text = EditText(TEMPLATES_CODE_CHILD_CODE, CTL_EDIT_DEFAULT_MAX);
    uint32_t result = ACCT_TEMPLATE_UNDECODABLE;
    const int ok = kind_ == TEMPLATE_SKILLS ? AcctSkillTemplateDecode(text.data(), &skill_, &result)
                                            : AcctEquipTemplateDecode(text.data(), &equip_, &result);
    UpdateButtons(ok != 0);
    valid_ = true;
    UpdateSummary();
  }

  // Judges the template against the player's own character, even when the build came from a hero,
  // because that is the character Apply acts on. Saving needs a valid code and nothing more;
  // applying also needs the check to pass, and for skills the party test to be clear. Passing
  // false has a side effect: both templates are emptied.
  void UpdateButtons(bool valid) {
    codeValid_ = valid;
    bool pass = false;
    if (valid) {
      const uint32_t player = ChCliGetPlayerChar();
      if (kind_ == TEMPLATE_SKILLS)
        pass = player && SkillTemplateCheck(player, &skill_, nullptr) && !PyCliTestPartyWord();
      else
        pass = player && EquipTemplateCheck(player, &equip_, nullptr, nullptr);
    }
    FrEnable(Child(TEMPLATES_CODE_CHILD_APPLY), valid && pass);
    FrEnable(Child(TEMPLATES_CODE_CHILD_SAVE), valid);
    UpdateLink();
    if (!valid) skill_ = SkillTemplate{}, equip_ = EquipTemplate{};
  }
  // Kept apart from UpdateButtons so that a name arriving late can enable the link without the
  // template being checked again.
  void UpdateLink() {
    FrEnable(Child(TEMPLATES_CODE_CHILD_LINK), codeValid_ && CtlEditGetTextLength(Child(TEMPLATES_CODE_CHILD_NAME)) > 0);
  }

  // The summary receives pointers to this window's own members, so it has to be sent the template
  // again after each change. The note naming the source character is sent only for a build taken
  // from one. The new content may need another size, hence the layout request.
  void UpdateSummary() {
    const FrId summary = Child(TEMPLATES_CODE_CHILD_SUMMARY);
    if (agent_)
      FrSendMsg(summary, TEMPLATES_SUMMARY_MSG_NOTE,
                reinterpret_cast<uintptr_t>(TextFormatId(
                    kind_ == TEMPLATE_SKILLS ? kTplCodeTextNoteSkill : kTplCodeTextNoteEquip, 10,
                    TextEncodedOrLiteral(name_.Data()), 0)),
                0);
    if (!valid_) FrSendMsg(summary, TEMPLATES_SUMMARY_MSG_STORED, 0, 0);
    else if (kind_ == TEMPLATE_SKILLS) FrSendMsg(summary, TEMPLATES_SUMMARY_MSG_SKILL, reinterpret_cast<uintptr_t>(&skill_), 0);
    else FrSendMsg(summary, TEMPLATES_SUMMARY_MSG_EQUIP, reinterpret_cast<uintptr_t>(&equip_), 0);
    FrRequestLayout(frameId);
    FrInvalidate(frameId);
  }

  void Apply() {
    // A click may still reach a button disabled meanwhile.
    if (!FrIsEnabled(Child(TEMPLATES_CODE_CHILD_APPLY))) return;
    const uint32_t player = ChCliGetPlayerChar();
    if (kind_ == TEMPLATE_SKILLS) SkillTemplateApply(player, &skill_);
    else EquipTemplateApply(player, &equip_);
  }

  // The template travels as a plain run of 32-bit words, with count in words rather than bytes.
  // The record points at the member itself, not at a copy made here.
  void Save() {
    if (!FrIsEnabled(Child(TEMPLATES_CODE_CHILD_SAVE))) return;
    TemplateSaveRequest rec{kind_, 0, 0, nullptr};
    if (kind_ == TEMPLATE_SKILLS) {
      rec.count = sizeof skill_ / sizeof(uint32_t);
      rec.words = reinterpret_cast<const uint32_t*>(&skill_);
    } else {
      rec.count = sizeof equip_ / sizeof(uint32_t);
      rec.words = reinterpret_cast<const uint32_t*>(&equip_);
    }
    GameEvtSend<GameEvtGmTemplateSave>(&rec);
  }

  void SendLink() {
    if (!FrIsEnabled(Child(TEMPLATES_CODE_CHILD_LINK))) return;
    StrCharArrayW code(128);
    if (kind_ == TEMPLATE_SKILLS) {
      // The skill ids are replaced in a copy, so the template shown and applied keeps its own; a
      // bar holding 3068, for instance, is linked with 411. The copy is tested again since its ids
      // may differ from those already found encodable.
      SkillTemplate copy = skill_;
      for (uint32_t& skill : copy.skills) skill = TemplateSkillId(skill);
      if (!SkillTemplateEncodable(&copy)) return;
      AcctSkillTemplateEncode(&copy, &code);
    } else {
      if (!EquipTemplateEncodable(&equip_)) return;
      AcctEquipTemplateEncode(&equip_, &code);
    }
    // The brackets and the separator would end the link early or move its split.
    const std::vector<wchar> name = EditText(TEMPLATES_CODE_CHILD_NAME, kTplCodeNameChars);
    // With the name "A;[B]" and the code "XYZ" the loops produce "[AB;XYZ]": the three reserved
    // characters are dropped from the name, leaving one separator.
    std::vector<wchar> link{u'['};
    for (const wchar* c = name.data(); *c; ++c)
      if (*c != u'[' && *c != u']' && *c != u';') link.push_back(*c);
    link.push_back(u';');
    for (uint32_t i = 0; i < code.Count() && code.Data()[i]; ++i) link.push_back(code.Data()[i]);
    link.push_back(u']');
    // The record carries a bare pointer without a length, so the text must be terminated.
    link.push_back(0);
    GameEvtGmChatLinkRec rec{link.data()};
    GameEvtSend<GameEvtGmChatLink>(&rec);
  }

  // Just one of the two templates is in use, chosen by kind_, though an invalid code clears both.
  EquipTemplate equip_{};
  SkillTemplate skill_{};
  // The character's name as the client gives it, turned into readable text when it is formatted;
  // empty when the request had no character.
  TextArray name_{128};
  // The character the build was taken from, or 0 for a code supplied as text. It is not the target
  // of Apply.
  uint32_t agent_ = 0;
  bool valid_ = false;
  uint32_t kind_ = TEMPLATE_NO_KIND;
  bool codeValid_ = false;
};

}  // namespace

// Asserts when the bag's record cannot be read, so call it after the record has arrived. Kept
// entries are packed together: slots 0, 7 and 2 become entries 0 and 1 with a count of 2. The loop
// bound holds even if the record claims more entries than its array has.
void TemplatesCopyBagTemplate(uint32_t bag, EquipTemplate* out) {
  ItCliEquipRecord rec{};
  const uint32_t ok = ItCliGetBagTemplate(bag, &rec);
  EDASSERTMSG(ok, "TemplatesCopyBagTemplate: the bag's template cannot be read");
  *out = EquipTemplate{};
  // Entries are copied as raw bytes, so the build must stop if the two layouts ever differ in
  // size.
  static_assert(sizeof(EquipTemplateEntry) == sizeof rec.entries[0]);
  // Slots 7 and 8 have no place in a template; the count says how many entries are kept.
  for (uint32_t i = 0; i < std::min(rec.count, IT_EQUIP_RECORD_ENTRIES); ++i) {
    if (rec.entries[i][0] == 7 || rec.entries[i][0] == 8) continue;
    std::memcpy(&out->entries[out->count++], rec.entries[i], sizeof out->entries[0]);
  }
}

// The skill and equipment windows can share this procedure because the kind is read from the
// creation datum, not from the window's row.
uint32_t TemplatesCodeProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<TemplatesCode>(msg, p1, p2);
}
