// Effects, NPC markers, auras, glow colours, streaks and music states.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

// Answers pointers into the constant tables for effects, markers, auras, glows and streaks, each
// checked against its table's size. Music states are copied out instead, as two words.
const ConstEffectRec* ConstGetEffect(uint32_t effect) {
  EDASSERT(effect < CONST_EFFECT_COUNT);
  return &kConstEffects[effect];
}

const ConstNpcBangRec* ConstGetNpcBang(uint32_t n) {
  EDASSERT(n < 8);
  return &kConstNpcBangs[n];
}

const ConstAuraRec* ConstGetAura(uint32_t aura) {
  EDASSERT(aura < CONST_AURA_COUNT);
  return &kConstAuras[aura];
}

const ConstGlowRec* ConstGetGlow(uint32_t glow) {
  EDASSERT(glow < 11);
  return &kConstGlows[glow];
}

const ConstStreakRec* ConstGetStreak(uint32_t streak) {
  EDASSERT(streak < 12);
  return &kConstStreaks[streak];
}

// Both output pointers are written without a test, so neither may be null.
void ConstGetMusicState(uint32_t n, uint32_t* area, uint32_t* state) {
  EDASSERT(n < CONST_MUSIC_STATE_COUNT);
  *area = kConstMusicStates[n][0];
  *state = kConstMusicStates[n][1];
}
