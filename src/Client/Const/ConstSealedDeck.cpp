// Sealed decks: the skills a seed deals each profession, and the weekly
// rotations of the sign-in news.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/RandomApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstDataInternal.h"

#include <algorithm>
#include <vector>

namespace {

// Deals skills from a seed in a repeatable way, so that membership can be tested by dealing again
// instead of keeping the deck. PickSeeds turns one seed into twenty, Counts sizes the two parts,
// FixedInto adds the given skills and DrawPick draws the others. SealedDeckBuild runs these for
// one profession or the whole order, and SealedDeckContains repeats a single pick. Apart from
// that, Rotation picks a list entry by the week of a minute stamp.
constexpr uint32_t kDraws = 10;  // one seed per profession and pick

const ConstSealedDeckProfession& DeckOf(uint32_t profession) { return kConstSealedDecks[profession - 1]; }

// The per-pick seeds: draws 0-9 the main picks of the professions in deck
// order, 10-19 their secondary picks.
void PickSeeds(uint32_t seed, uint32_t seeds[2 * kDraws]) {
  RandomPm rng;
  RandomPmSeed(&rng, seed);
  for (uint32_t i = 0; i < 2 * kDraws; ++i) seeds[i] = RandomPmUint(&rng);
}

// The place in the deal order selects the seeds, so it has to match the loop index in
// SealedDeckBuild. A profession missing from the list gives 10.
uint32_t OrderOf(uint32_t profession) {
  return uint32_t(std::find(kConstSealedOrder, kConstSealedOrder + kDraws, profession) - kConstSealedOrder);
}

// Size 20 takes its counts from the table. Other sizes give a quarter, rounded down, to the
// secondary part: 30 gives 7 secondary and 23 main.
void Counts(const ConstSealedDeckProfession& p, uint32_t size, uint32_t* main, uint32_t* secondary) {
  *main = size == 20 ? p.mainCount20 : size - size / 4;
  *secondary = size == 20 ? p.secondaryCount20 : size / 4;
}

// One pick: the extra lists (main pick only) each give one skill and the
// rest of them join the pool; then `count` draws without replacement.
void DrawPick(const ConstSealedDeckProfession& p, bool secondary, uint32_t seed, uint32_t count,
              Array<uint32_t>* out) {
  RandomPm rng;
  RandomPmSeed(&rng, seed);
  std::vector<uint16_t> candidates;
  if (!secondary) {
    for (uint32_t e = 0; e < 2; ++e) {
      const uint32_t n = p.extraSizes[e];
      if (n == 0) continue;
      // The order of the random numbers is part of the result: one more or one fewer taken here
      // would change the draws that follow. The chosen skill is added even when count is already
      // 0.
      const uint32_t chosen = RandomPmUint(&rng) % n;
      out->Add(p.extras[e][chosen]);
      if (count) --count;
      for (uint32_t k = 0; k < n; ++k) {
        if (k != chosen) candidates.push_back(p.extras[e][k]);
      }
    }
  }
  const uint32_t which = secondary ? 1 : 0;
  candidates.insert(candidates.end(), p.pools[which], p.pools[which] + p.poolSizes[which]);
  for (; count && !candidates.empty(); --count) {
    const uint32_t at = RandomPmUint(&rng) % uint32_t(candidates.size());
    out->Add(candidates[at]);
    // Erasing keeps the remaining candidates in order, and the next index depends on that order.
    // Moving the last one into the gap would deal other skills from the same seed.
    candidates.erase(candidates.begin() + at);
  }
}

uint32_t FixedInto(const ConstSealedDeckProfession& p, Array<uint32_t>* out) {
  uint32_t added = 0;
  for (uint16_t skill : p.fixed) {
    if (skill == CONST_SKILL_NONE) continue;
    out->Add(skill);
    ++added;
  }
  return added;
}

// A skill in none of the lists that DrawPick uses cannot be drawn, so SealedDeckContains can
// refuse it without dealing.
bool IsCandidate(const ConstSealedDeckProfession& p, bool secondary, uint32_t skill) {
  auto in = [skill](const uint16_t* list, uint32_t n) { return list && std::find(list, list + n, skill) != list + n; };
  if (secondary) return in(p.pools[1], p.poolSizes[1]);
  return in(p.pools[0], p.poolSizes[0]) || in(p.extras[0], p.extraSizes[0]) || in(p.extras[1], p.extraSizes[1]);
}

uint32_t Rotation(const uint32_t* list, uint32_t count, uint32_t minuteStamp) {
  // Whole weeks since the rotation began; before it, the weeks count back.
  const int64_t minutes = int64_t(minuteStamp) - 222660;
  int64_t week = minutes / 10080;
  // Division truncates toward zero, so a started week before the beginning needs one less: -1
  // minute gives 0, then week -1. Exactly -10080 is already -1 and stays.
  if (minutes < 0 && minutes % 10080) --week;
  // The second modulo lifts a negative remainder into range: week -1 with 9 entries gives -1 + 9 =
  // 8, the last one.
  const int64_t at = ((week % count) + count) % count;
  return list[at];
}

}  // namespace

void SealedDeckBuild(Array<uint32_t>* out, uint32_t seed, uint32_t size, uint32_t profession, bool noSecondary) {
  EDASSERT(profession <= 11);
  // Seed 0 means there is no deal: nothing is added here, and SealedDeckContains accepts every
  // skill for it.
  if (seed == 0) return;
  uint32_t seeds[2 * kDraws];
  PickSeeds(seed, seeds);
  for (uint32_t i = 0; i < kDraws; ++i) {
    const uint32_t prof = kConstSealedOrder[i];
    // Skipping leaves i at the profession's place in the order, so a profession dealt alone uses
    // the same seeds as in the full deal.
    if (profession != 11 && profession != prof) continue;
    const ConstSealedDeckProfession& p = DeckOf(prof);
    uint32_t main, secondary;
    Counts(p, size, &main, &secondary);
    // Fixed skills use up part of the main count. The min keeps the unsigned count from wrapping
    // when there are more of them than it allows.
    main -= std::min(main, FixedInto(p, out));
    DrawPick(p, false, seeds[i], main, out);
    if (!noSecondary) DrawPick(p, true, seeds[kDraws + i], secondary, out);
  }
  if (profession == 11 || profession == 0) {
    out->Add(kConstSealedCommon[0]);
    out->Add(kConstSealedCommon[1]);
  }
}

bool SealedDeckContains(uint32_t skill, uint32_t seed, uint32_t profession, bool secondary) {
  EDASSERT(profession <= 10);
  if (seed == 0) return true;
  if (profession == 0) return skill == kConstSealedCommon[0] || skill == kConstSealedCommon[1];
  const ConstSealedDeckProfession& p = DeckOf(profession);
  // The fixed skills belong to every main part.
  if (!secondary && (skill == p.fixed[0] || skill == p.fixed[1]) && skill != CONST_SKILL_NONE) return true;
  if (!IsCandidate(p, secondary, skill)) return false;
  uint32_t seeds[2 * kDraws];
  PickSeeds(seed, seeds);
  const uint32_t at = OrderOf(profession);
  uint32_t main, second;
  // The size is taken as 20, so the answer fits decks built at that size; other sizes may draw a
  // different number of skills.
  Counts(p, 20, &main, &second);
  Array<uint32_t> drawn;
  if (secondary) {
    DrawPick(p, true, seeds[kDraws + at], second, &drawn);
  } else {
    Array<uint32_t> fixed;
    // Only the number of fixed skills matters here, to draw as many as SealedDeckBuild does; the
    // array itself is dropped.
    main -= std::min(main, FixedInto(p, &fixed));
    DrawPick(p, false, seeds[at], main, &drawn);
  }
  return std::find(drawn.begin(), drawn.end(), skill) != drawn.end();
}

uint32_t ConstWeeklyRotationAAt(uint32_t minuteStamp) { return Rotation(kConstWeeklyA, 9, minuteStamp); }

uint32_t ConstWeeklyRotationBAt(uint32_t minuteStamp) { return Rotation(kConstWeeklyB, 6, minuteStamp); }

uint32_t ConstWeeklyRotationA() { return ConstWeeklyRotationAAt(TimeGetMinuteStamp()); }

uint32_t ConstWeeklyRotationB() { return ConstWeeklyRotationBAt(TimeGetMinuteStamp()); }
