// The concise-skill-text offer: one skill's concise and full texts side by
// side, and a button for each.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/ActEditApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// Builds a frame that shows one sample skill's concise and full descriptions with a button under
// each, and turns the player's click into a stored preference. On attach the frame creates its
// texts and buttons as children with fixed ids, and the sizing, layout and click code then find
// them by those ids. A click writes both preferences, tells the parent which choice was made and
// destroys the frame, so the offer answers once.
constexpr uint32_t kSkillOfferButtonStyle = UI_CTL_BTN_FACE | 0x20300;
constexpr uint32_t kSkillOfferConciseText = 81865, kSkillOfferFullText = 81866, kSkillOfferHeaderText = 81867,
                   kSkillOfferConciseSample = 81868, kSkillOfferFullSample = 81869;
constexpr float kSkillOfferMargin = 8, kSkillOfferButtonHeight = 32;

class ActSkillOffer : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrAddHandler(frameId, UiCtlDlgProc, 0);
    const ConstSkillRec* skill = ConstGetSkill(ACT_SKILL_OFFER_SAMPLE);
    const wchar* name = TextFromId(skill->nameId);
    // The record keeps the concise description before the full one.
    MakeText(ACT_SKILL_OFFER_TEXT, TextFromId(kSkillOfferHeaderText));
    MakeText(ACT_SKILL_OFFER_TEXT_CONCISE,
             TextFormatId(kSkillOfferConciseSample, 10, name, 11, TextFromId(skill->word152), 0));
    MakeText(ACT_SKILL_OFFER_TEXT_FULL,
             TextFormatId(kSkillOfferFullSample, 10, name, 11, TextFromId(skill->descId), 0));
    // Each button gets its caption as the creation parameter. The child id alone later tells the
    // two apart, both in the layout and in the click handler.
    for (const auto& [id, text] : {std::pair{ACT_SKILL_OFFER_BTN_CONCISE, kSkillOfferConciseText},
                                   std::pair{ACT_SKILL_OFFER_BTN_FULL, kSkillOfferFullText}})
      FrCreate(frameId, kSkillOfferButtonStyle, id, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(text)),
               nullptr);
  }

  // The answer is as wide as the widest child, but at least the minimum width, and as high as all
  // the children's heights added up with a margin for each.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    float width = ACT_SKILL_OFFER_MIN_WIDTH, height = 0;
    // Walks the ids as one unbroken range, so the buttons and texts must keep consecutive ids with
    // the concise button first and the full text last. An id without a frame is skipped.
    for (int32_t id = ACT_SKILL_OFFER_BTN_CONCISE; id <= ACT_SKILL_OFFER_TEXT_FULL; ++id)
      if (const FrId child = FrGetChild(frameId, id)) {
        const Vec2 size = FrGetPreferredSize(child, {0, 0});
        width = std::max(width, size.x);
        height += size.y + kSkillOfferMargin;
      }
    *rec->answer = {width, height};
  }

  // The texts from the top, the buttons side by side along the bottom.
  void OnLayout(uintptr_t p) override {
    const auto* s = reinterpret_cast<const float*>(p);
    float top = s[1];
    // The y axis grows upwards, so top sinks with each text. In a frame 200 high, a first text 40
    // high moves top to 152 and fills 152 to 192, which leaves the 8 margin above it.
    for (int32_t id : {ACT_SKILL_OFFER_TEXT, ACT_SKILL_OFFER_TEXT_CONCISE, ACT_SKILL_OFFER_TEXT_FULL})
      if (const FrId text = FrGetChild(frameId, id)) {
        const float h = FrGetPreferredSize(text, {s[0], 0}).y;
        top -= h + kSkillOfferMargin;
        FrSetRect(text, {0, top}, {s[0], h});
      }
    // The margin between the buttons is taken off before halving: a width of 408 gives two buttons
    // of 200, the second starting at 208.
    const float half = (s[0] - kSkillOfferMargin) / 2;
    for (int32_t id : {ACT_SKILL_OFFER_BTN_CONCISE, ACT_SKILL_OFFER_BTN_FULL})
      if (const FrId button = FrGetChild(frameId, id))
        FrSetRect(button, {id == ACT_SKILL_OFFER_BTN_CONCISE ? 0 : half + kSkillOfferMargin, 0},
                  {half, kSkillOfferButtonHeight});
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n->code != CTL_NOTIFY_BTN_CLICKED ||
        (n->childId != ACT_SKILL_OFFER_BTN_CONCISE && n->childId != ACT_SKILL_OFFER_BTN_FULL))
      return;
    const bool concise = n->childId == ACT_SKILL_OFFER_BTN_CONCISE;
    // Either button clears the offer preference; only the concise one sets the other to 1. Both
    // are stored before the parent hears of the choice, so it can already read the new values.
    PrSetBool(ACT_SKILL_PREF_CONCISE, concise ? 1 : 0);
    PrSetBool(ACT_SKILL_PREF_OFFER, 0);
    FrNotifyParent(frameId, concise ? ACT_SKILL_OFFER_CONCISE : ACT_SKILL_OFFER_FULL, 0, 0);
    // Must stay last: the notification needs frameId while the frame still exists.
    FrDestroy(frameId);
  }

 private:
  void MakeText(int32_t id, const wchar* text) {
    FrCreate(frameId, 0, id, CtlTextMlProc, reinterpret_cast<uintptr_t>(text), nullptr);
  }
};

}  // namespace

uint32_t ActConciseSkillOfferProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ActSkillOffer>(msg, p1, p2);
}
