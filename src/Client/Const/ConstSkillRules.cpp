// Skill rules the client checks before it asks the server, and the map and
// stance classes that decide which skills a map lets the player use.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstApi.h"

#include <cmath>

uint32_t ConstSkillValueAtRank(uint32_t rank, uint32_t low, uint32_t high) {
  // The bounds are signed in the table; a negative slope may go below zero.
  const double lo = double(int32_t(low));
  const double v = lo + std::round((double(int32_t(high)) - lo) * double(rank) / 15.0);
  // A rank from the server may lie far past 15: the value saturates.
  if (v < 0) return 0;
  return v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v);
}

bool ConstSkillTypeKeepsMoving(uint32_t type) { return type == 3 || type == 15 || type == 16 || type == 20; }

uint32_t ConstSkillBarConflicts(uint32_t skill, uint32_t slot, const uint32_t bar[8]) {
  EDASSERT(slot < 8);
  const ConstSkillRec* s = ConstGetSkill(skill);
  uint32_t threes = 0;
  uint32_t mask = 0;
  for (int i = 7; i >= 0; --i) {
    const ConstSkillRec* x = ConstGetSkill(bar[i]);
    const bool other = uint32_t(i) != slot;
    bool conflict = false;
    if (bar[i] == skill && !(s->flags & SKILL_F_REPEATABLE)) {
      conflict = true;
    } else if ((s->flags & x->flags & SKILL_F_ONE_PER_BAR) && other) {
      conflict = true;
    } else if ((s->flags & x->flags & SKILL_F_THREE_PER_BAR) && other) {
      conflict = ++threes > 2;
    } else {
      conflict = (s->skillClass == 5 && x->skillClass == 6) || (s->skillClass == 6 && x->skillClass == 5);
    }
    if (conflict) mask |= 1u << i;
  }
  return mask;
}

bool ConstIsSealedDeckMap(uint32_t map) { return map == 796 || (map >= 823 && map <= 836); }

bool ConstIsOpenSkillMap(uint32_t map) { return map >= 721 && map <= 725; }

bool ConstIsNonStanceCode(uint32_t code) { return code == 0x6E6F6E63 || code == 0x6E6F6E6E; }
