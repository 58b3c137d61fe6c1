// The profession step of character creation: a card per profession the
// chosen chapter allows, the chosen profession's name and its description.
// A card choice asks the server for the profession through the context.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/CharCreate/CrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiCardSelectApi.h"

namespace {

// Keeps the cards and list_ in step: BuildCards adds a card and its profession together, so the
// index in a selection notice can be turned back into a profession. A choice only sends a request
// through the context; the name and description change when the profession event reaches OnControl
// and ShowText reads the context again. Chapter and sex events rebuild the cards from nothing. The
// functions after the class read the card table by profession number and give 0 for a number
// outside it.
constexpr int32_t kCrProfCards = 0, kCrProfDescription = 1, kCrProfName = 2;
constexpr uint32_t kCrProfCardStyle = FR_STYLE_FILL, kCrProfCardTextStyle = 9;
constexpr uint32_t kCrProfDescriptionStyle = 0x24100, kCrProfNameStyle = 0x24000, kCrProfNameTextStyle = 8;
constexpr float kCrProfDescriptionTop = 68;

struct CrProfessionCard {
  uint32_t file, description;
};
// Indexed by profession number. Row 0 is a filler, since professions start at 1; profession 9, for
// example, has file 205464 and description text 31546.
constexpr CrProfessionCard kCrProfCardRows[CR_PROFESSIONS] = {
    {0, 0},         {164455, 425}, {164451, 428}, {164447, 429},   {164449, 430},   {164445, 431},
    {164443, 432},  {164441, 426}, {164453, 427}, {205464, 31546}, {205462, 31547},
};

class CrProfessionStep : public UiCtlInstance {
 public:
  // The two text children come before ShowText, which finds them by id and skips a missing one.
  // The cards are built before the listening starts, so the first state is read straight from the
  // context.
  void OnAttach(uintptr_t p) override {
    ctx_ = reinterpret_cast<CrContext*>(CtlCreationDatum(p));
    EDASSERTMSG(ctx_, "CrProfession.cpp: a profession step without its context");
    const FrId description = FrCreate(frameId, kCrProfDescriptionStyle, kCrProfDescription, CtlTextProc, 0, nullptr);
    FrAddHandler(description, UiCtlTipProc, 0);
    const FrId name = FrCreate(frameId, kCrProfNameStyle, kCrProfName, CtlTextProc, 0, u"Name");
    FrAddHandler(name, UiCtlTipProc, 0);
    FrSetTextStyle(name, kCrProfNameTextStyle);
    BuildCards();
    ShowText();
    FrApplyForm(frameId, u"CharCreate-Profession");
    // Called by hand once, because the name line's visibility has to be right before the first
    // broadcast. The argument is not used.
    OnFontsChanged(TextGetLanguage());
    for (uint32_t e : {uint32_t(CR_EVT_CHAPTER), uint32_t(CR_EVT_PROFESSION), uint32_t(CR_EVT_SEX)})
      FrListen(frameId, e);
    FrListen(frameId, FR_BCAST_FONT_SET);
  }

  // The framework's "fonts changed": the name line follows the text
  // language, read here rather than taken from the broadcast.
  void OnFontsChanged(uintptr_t) override {
    const uint32_t language = TextGetLanguage();
    // The name line shows only in these four languages; in the others the child stays in place but
    // hidden.
    const bool shown = language == 1 || language == 6 || language == 7 || language == 8;
    if (const FrId name = FrGetChild(frameId, kCrProfName)) FrShow(name, shown ? 1 : 0);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec->childId != kCrProfCards || rec->code != UI_CARD_SELECT_NOTIFY_SELECTED) return;
    const uint32_t index = uint32_t(rec->p2);
    EDASSERTMSG(index < list_.Count(), "CrProfession.cpp: a card beyond the professions");
    // Tested again in plain code, so an index past the end returns before list_ is read, whatever
    // the assertion does.
    if (index >= list_.Count()) return;
    CrContextRequestProfession(ctx_, list_[index]);
    // A nonzero first value also asks the parent to move on, after the request has been made; with
    // zero the choice is requested and the step stays.
    if (rec->p1) FrNotifyParent(frameId, CR_NOTIFY_NEXT, 0, 0);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const FrId description = FrGetChild(frameId, kCrProfDescription);
    if (!description) return;
    // The text is measured with half the step's width on offer, then centred at the size it asked
    // for: in a step 1000 wide, a text wanting 400 starts at x = 300.
    const Vec2 want = FrGetPreferredSize(description, Vec2{size[0] / 2, 0});
    FrSetRect(description, Vec2{(size[0] - want.x) / 2, kCrProfDescriptionTop}, want);
  }

  // A chapter event changes which cards exist but leaves the text to the profession event; a
  // profession event changes the text and leaves the cards and their selection alone.
  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    switch (message) {
      case CR_EVT_SEX:
        BuildCards();
        ShowText();
        break;
      case CR_EVT_CHAPTER:
        BuildCards();
        break;
      case CR_EVT_PROFESSION:
        ShowText();
        break;
      default:
        break;
    }
    return 0;
  }

 private:
  // The old card control goes first because the new one takes the same child id. On the first
  // call, from OnAttach, there is none to destroy.
  void BuildCards() {
    if (const FrId old = FrGetChild(frameId, kCrProfCards)) FrDestroy(old);
    const UiCardSelectCreate layout = {0.33296212553977966f, 1.3f, 0, 0.988988995552063f, 1.0f,
                                       CrContextGetChapter(ctx_) == 1 ? 8u : 10u};
    const FrId cards =
        FrCreate(frameId, kCrProfCardStyle, kCrProfCards, UiCardSelectProc, reinterpret_cast<uintptr_t>(&layout), nullptr);
    FrSetTextStyle(cards, kCrProfCardTextStyle);
    // Emptied together with the cards, so that position i in list_ again means card i.
    list_.SetCount(0);
    // The card of the character's profession stays chosen when the chapter
    // offers it; else the first profession's (which the chapter change has
    // asked the server for).
    const uint32_t current = CrContextGetProfession(ctx_);
    // Here -1 means that no such card was added.
    int32_t chosen = -1, first = -1;
    for (uint32_t profession = 1; profession < CR_PROFESSIONS; ++profession) {
      if (!CrContextProfessionAllowed(ctx_, profession)) continue;
      // The count before the add is the new card's index. If the chapter allows 1, 2 and 5, they
      // get 0, 1 and 2, and a current profession of 5 makes chosen 2.
      const uint32_t index = list_.Count();
      list_.Add(profession);
      HGrMaterial material = CrProfessionCardMaterial(profession);
      UiCardAddRec card = {1, material, {0, 0, 0.8984375f, 0.876953125f}, {}};
      FrSendMsg(cards, UI_CARD_SELECT_MSG_ADD, reinterpret_cast<uintptr_t>(&card), 0);
      HandleCloseSafe(material);
      const UiCardLabelRec label = {index, 1, 0, TextFromId(ConstGetProfessionThirdTextId(profession))};
      FrSendMsg(cards, UI_CARD_SELECT_MSG_LABEL, reinterpret_cast<uintptr_t>(&label), 0);
      // Set by profession 1 alone, not by whichever card comes first. If neither it nor the
      // current profession is allowed, selected stays -1 and no selection is sent.
      if (profession == 1) first = int32_t(index);
      if (profession == current) chosen = int32_t(index);
    }
    const int32_t selected = chosen >= 0 ? chosen : first;
    if (selected >= 0) FrSendMsg(cards, UI_CARD_SELECT_MSG_SELECT, uintptr_t(selected), 0);
  }

  // The context's profession may lie outside the table: the name then comes from entry 0 and the
  // description is empty. The name is also an argument of the description's format. A new layout
  // is needed because OnLayout sizes and centres the description by its text.
  void ShowText() {
    const uint32_t profession = CrContextGetProfession(ctx_);
    const uint32_t nameId = ConstGetProfessionNameId(profession < CR_PROFESSIONS ? profession : 0);
    const wchar* name = TextFromId(nameId);
    if (const FrId line = FrGetChild(frameId, kCrProfName)) CtlTextSetText(line, name);
    const uint32_t description = CrProfessionDescriptionText(profession);
    if (const FrId text = FrGetChild(frameId, kCrProfDescription))
      CtlTextSetText(text, description ? TextFormatId(description, 10, name, 0) : u"");
    FrRequestLayout(frameId);
  }

  CrContext* ctx_ = nullptr;
  // The profession shown by each card, by card index.
  Array<uint32_t> list_{16};
};

}  // namespace

// Asserts on a number out of range, then still returns 0 rather than reading past the table.
uint32_t CrProfessionCardFile(uint32_t profession) {
  EDASSERTMSG(profession >= 1 && profession < CR_PROFESSIONS, "CrProfession.cpp: a profession without a card");
  return profession >= 1 && profession < CR_PROFESSIONS ? kCrProfCardRows[profession].file : 0;
}

// Does not assert, since ShowText passes the context's profession unchecked and takes 0 to mean no
// description.
uint32_t CrProfessionDescriptionText(uint32_t profession) {
  return profession >= 1 && profession < CR_PROFESSIONS ? kCrProfCardRows[profession].description : 0;
}

HGrMaterial CrProfessionCardMaterial(uint32_t profession) {
  return CrCardMaterial(CrProfessionCardFile(profession), CR_PROFESSION_CARD_LOAD, CR_PROFESSION_CARD_MATERIAL);
}

uint32_t CrProfessionProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<CrProfessionStep>(msg, p1, p2);
}
