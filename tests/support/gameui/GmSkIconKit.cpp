/*
 * Small queries that turn icon frames and the skill table into plain values a test can compare.
 */
#include "support/gameui/GmSkIconKit.h"

#include "Client/Const/ConstApi.h"
#include "Game/Controls/GmCtlSkStatApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Game/Controls/GmCtlSkImageInternal.h"

std::string GmSkIconKids(FrId icon) {
  std::string s;
  for (int32_t c = 0; c < GM_SKIMG_CHILDREN; ++c) {
    const FrId f = FrGetChild(icon, c);
    if (!f) continue;
    if (!s.empty()) s += ' ';
    s += std::to_string(c) + (FrIsVisible(f) ? "+" : "-");
  }
  return s;
}

std::vector<HGrModel> GmSkIconModels(FrId frame, uint32_t layer) {
  const FrameRec* f = FrFromIdOrNull(frame);
  std::vector<HGrModel> out;
  // An unknown frame, a layer past the count and an unset layer all give an empty list.
  if (!f || layer >= f->content.layerCount || !f->content.layers[layer]) return out;
  for (HandleRec* m : *f->content.layers[layer]) out.push_back(m);
  return out;
}

uint32_t GmSkFindSkill(const std::function<bool(const ConstSkillRec&)>& fits) {
  // The search starts at 1, which leaves 0 free to mean that nothing fits.
  for (uint32_t skill = 1; skill <= GM_SKIMG_SKILL_MAX; ++skill)
    if (fits(*ConstGetSkill(skill))) return skill;
  return 0;
}

uint32_t GmSkStatPlacesOf(uint32_t skill) {
  const GmSkStatSlots s = GmSkStatSlotsOf(GmSkStatFactsOf(skill));
  uint32_t n = 0;
  // Each comparison adds 1 or 0, so a skill with only a cost and a recharge gives 2.
  for (uint32_t kind : {s.cost, s.time, s.recharge, s.extra}) n += kind != GM_SKSTAT_NONE;
  return n;
}
