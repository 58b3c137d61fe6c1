// Model transform groups: the combine program that derives every group slot
// from the public transforms, and the refresh of world spheres and part bounds.
#include "Engine/Graphics/GrModelInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"

#include <cstdio>
#include <cstring>

namespace {

// Gives every bone group of a model's parts one matrix slot, fills the slots by averaging bone
// matrices, and turns them into world spheres and part bounds. Build lays out the slots, picks one
// slot per bone for its public transform and writes the averaging steps as a program of words.
// Bone values go into the slots named by `publicMap`; Refresh then runs the program if `dirty` is
// set, and makes the bounds from the result. If the program is rejected, Refresh calls Rebuild,
// which carries the bone values over to a new layout.
constexpr uint32_t kEnd = 0xFFFFFFFFu;
// Weight of one bone in Build's slot key. Group indices must stay below it, or the index would
// outweigh the bone count.
constexpr uint32_t kKeyUnit = 1u << 24;

// What the geometry of one part supplies.
struct PartGroups {
  uint32_t groupCount;
  const uint32_t* counts;  // bones per group
  const uint32_t* list;    // the bones of every group in order
  uint32_t publicCount;
};

// The arrays are borrowed from the geometry, not copied. Dynamic geometry wins; without it the
// part must have a geoset.
PartGroups GroupsOf(const GrModelPart& p) {
  if (p.dynamic) {
    const uint32_t *counts, *list;
    p.dynamic->TransformMap(&counts, &list);
    return {p.dynamic->groupCount, counts, list, p.dynamic->transformLimit};
  }
  const CIGrGeosetData* d = p.geoset->data;
  return {d->transformCounts.Count(), d->transformCounts.Data(), d->transformList.Data(), d->transformLimit};
}

// Stores the equal-weight average of slots words[1] to words[K] in slot words[0]. With K = 2, x
// offsets 2 and 6 give 4; K = 1 is a plain copy.
template <uint32_t K>
void GrModelGroupsCombine(GrMatrix* slots, const uint32_t* words) {
  constexpr float kScale = K == 4 ? 0.25f : K == 3 ? 0.33333334f : K == 2 ? 0.5f : 1.0f;
  GrMatrix out{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (uint32_t s = 1; s <= K; ++s) sum += slots[words[s]].m[r][c];
      out.m[r][c] = K == 1 ? sum : sum * kScale;
    }
  }
  for (uint32_t s = 1; s <= K; ++s) out.flags |= slots[words[s]].flags;
  // The target may be one of its own sources, so it is written only after all of them have been
  // read.
  slots[words[0]] = out;
}

// Logs the bad word at `at` with the program around it.
void LogBadProgram(const CIGrModel* m, uint32_t at) {
  const Array<uint32_t>& program = m->groups.program;
  LogMsg(1, "GrCombiner: Invalid combine instruction at %u of %u for model 0x%x\n", at, program.Count(), m->tag);
  char line[160];
  int n;
  uint32_t from = 0, to = program.Count();
  if (program.Count() <= 7) {
    n = std::snprintf(line, sizeof line, "GrCombiner: All instructions: ");
  } else {
    n = std::snprintf(line, sizeof line, "GrCombiner: Instructions: ");
    // A long program is shown from the bad word on, eight words at most: position 10 of 12 prints
    // words 10 and 11.
    from = at;
    to = at + 8 < program.Count() ? at + 8 : program.Count();
  }
  for (uint32_t i = from; i < to; ++i) n += std::snprintf(line + n, sizeof line - n, "%08x ", program[i]);
  LogMsg(1, "%s\n", line);
}

// Runs the program; false (with the position reached) on an index out of range.
bool RunProgram(GrModelGroups& g, uint32_t* at) {
  const uint32_t* words = g.program.Data();
  const uint32_t size = g.program.Count();
  const uint32_t slots = g.transforms.Count();
  GrMatrix* t = g.transforms.Data();
  uint32_t i = 0;
  // Instructions carry no length of their own. The pass gives it: k sources after one target, with
  // each end word moving on to k - 1.
  for (uint32_t k = 4; k >= 1; --k) {
    for (;;) {
      if (i >= size) {
        *at = i;
        return false;
      }
      if (words[i] == kEnd) {
        ++i;
        break;
      }
      // An instruction fills words i to i + k, so with k = 2 and 7 words the last possible start
      // is word 4.
      if (i + k >= size) {
        *at = i;
        return false;
      }
      for (uint32_t w = 0; w <= k; ++w) {
        if (words[i + w] >= slots) {
          *at = i + w;
          return false;
        }
      }
      switch (k) {
        case 4: GrModelGroupsCombine<4>(t, words + i); break;
        case 3: GrModelGroupsCombine<3>(t, words + i); break;
        case 2: GrModelGroupsCombine<2>(t, words + i); break;
        default: GrModelGroupsCombine<1>(t, words + i); break;
      }
      i += k + 1;
    }
  }
  return true;
}

}  // namespace

// Lays out slots, program and bounds from the parts' current geometry. `ranges` holds running
// totals: parts of 2 and 3 groups give 0, 2, 5, so part i owns slots ranges[i] up to but not
// including ranges[i + 1].
void GrModelGroupsBuild(CIGrModel* m) {
  GrModelGroups& g = m->groups;
  uint32_t publicCount = 0, slotCount = 0;
  g.ranges.SetCount(0);
  g.ranges.Add(0);
  for (uint32_t i = 0; i < m->partCount; ++i) {
    const PartGroups pg = GroupsOf(m->parts[i]);
    if (pg.publicCount > publicCount) publicCount = pg.publicCount;
    slotCount += pg.groupCount;
    g.ranges.Add(slotCount);
  }
  GRMODEL_ASSERT(slotCount > 0);

  // Each bone's own slot: the group of fewest bones, then the highest index.
  // The slots are built in the model's own map; the keys on the call's stack
  // unless the model has more bones than that holds.
  constexpr uint32_t kLocalBones = 64;
  uint32_t bestLocal[kLocalBones];
  Array<uint32_t> bestMany;
  if (publicCount > kLocalBones) bestMany.GrowToCount(publicCount);
  uint32_t* best = publicCount > kLocalBones ? bestMany.Data() : bestLocal;
  Array<uint32_t>& slot = g.publicMap;
  slot.SetCount(0);
  slot.GrowToCount(publicCount);
  for (uint32_t b = 0; b < publicCount; ++b) {
    best[b] = kEnd;
    slot[b] = kEnd;
  }
  uint32_t references = 0, group = 0;
  for (uint32_t i = 0; i < m->partCount; ++i) {
    const PartGroups pg = GroupsOf(m->parts[i]);
    const uint32_t* bone = pg.list;
    for (uint32_t j = 0; j < pg.groupCount; ++j, ++group) {
      const uint32_t k = pg.counts[j];
      GRMODEL_ASSERT(k >= 1 && k <= 4);
      // The smaller key wins. For a bone in group 0 with two bones and group 5 with one, the keys
      // are 33554432 and 16777211, so it takes slot 5.
      const uint32_t key = k * kKeyUnit - group;
      for (uint32_t s = 0; s < k; ++s, ++bone) {
        GRMODEL_ASSERT(*bone < publicCount);
        if (key < best[*bone]) {
          best[*bone] = key;
          slot[*bone] = group;
        }
      }
      references += k;
    }
  }
  uint32_t singles = 0, extra = slotCount;
  for (uint32_t b = publicCount; b-- > 0;) {
    // Only a one-bone group gives a key this low. No other bone can claim that slot, so it needs
    // no sharing test.
    if (best[b] <= kKeyUnit) {
      ++singles;
      continue;
    }
    // A bone that no group uses, or whose slot a lower bone also chose, gets a slot past the
    // groups. For a single group {0, 1}, bone 0 keeps slot 0 and bone 1 moves to slot 1.
    bool shared = slot[b] == kEnd;
    for (uint32_t j = 0; j < b && !shared; ++j) shared = slot[j] == slot[b];
    if (shared) slot[b] = extra++;
  }
  g.transforms.SetCount(0);
  g.transforms.GrowToCount(extra);
  g.transforms.ZeroRange(0, extra);
  GRMODEL_ASSERT(singles <= slotCount && references >= slotCount);

  // Four passes, k = 4 down to 1, each ended by -1.
  const uint32_t size = slotCount + references - 2 * singles + 4;
  g.program.SetCount(0);
  g.program.Reserve(size);
  // The order protects the inputs. A bone's slot is its smallest group, and the last of that size,
  // so every other group that reads the bone has run before the slot is overwritten with its own
  // group's average.
  for (uint32_t pass = 4; pass >= 1; --pass) {
    group = 0;
    for (uint32_t i = 0; i < m->partCount; ++i) {
      const PartGroups pg = GroupsOf(m->parts[i]);
      const uint32_t* bone = pg.list;
      for (uint32_t j = 0; j < pg.groupCount; ++j, ++group) {
        const uint32_t k = pg.counts[j];
        if (k == pass && !(k == 1 && slot[bone[0]] == group)) {
          g.program.Add(group);
          for (uint32_t s = 0; s < k; ++s) g.program.Add(slot[bone[s]]);
        }
        bone += k;
      }
    }
    g.program.Add(kEnd);
  }
  GRMODEL_ASSERT(g.program.Count() == size);

  // Local bounds: per group for geosets, the current bound for dynamic geometry.
  g.localBounds.SetCount(0);
  g.localBounds.GrowToCount(slotCount);
  g.boundJobs.SetCount(0);
  for (uint32_t i = 0; i < m->partCount; ++i) {
    const GrModelPart& p = m->parts[i];
    GrBound* out = g.localBounds.Data() + g.ranges[i];
    if (p.dynamic) {
      for (uint32_t s = g.ranges[i]; s < g.ranges[i + 1]; ++s) g.localBounds[s] = p.dynamic->bounds;
      g.boundJobs.Add({p.dynamic, g.ranges[i]});
    } else {
      GRMODEL_ASSERT(GrGeosetObjectGroupBounds(p.geoset, out) == g.ranges[i + 1] - g.ranges[i]);
    }
  }
  g.spheres.SetCount(0);
  g.spheres.GrowToCount(slotCount);
  g.spheres.ZeroRange(0, slotCount);
  g.dirty = 1;
}

void GrModelGroupsRebuild(CIGrModel* m) {
  GrModelGroups& g = m->groups;
  // The bones' transforms kept across the build, on the call's stack for
  // the usual few bones.
  constexpr uint32_t kLocalSaved = 8;
  GrMatrix savedLocal[kLocalSaved];
  Array<GrMatrix> savedMany;
  const uint32_t count = g.publicMap.Count();
  if (count > kLocalSaved) savedMany.GrowToCount(count);
  GrMatrix* saved = count > kLocalSaved ? savedMany.Data() : savedLocal;
  // The values are read through the old map, because the build renumbers the slots and zeroes the
  // matrices.
  for (uint32_t n = 0; n < count; ++n) saved[n] = g.transforms[g.publicMap[n]];
  GrModelGroupsBuild(m);
  // Only bones present in both layouts are restored. Going from 4 to 6 bones leaves bones 4 and 5
  // zeroed.
  const uint32_t n = count < g.publicMap.Count() ? count : g.publicMap.Count();
  for (uint32_t i = 0; i < n; ++i) g.transforms[g.publicMap[i]] = saved[i];
  g.dirty = 1;
}

void GrModelGroupsRefresh(CIGrModel* m) {
  GrModelGroups& g = m->groups;
  if (!g.dirty && g.boundJobs.IsEmpty()) return;  // spheres and bounds are current
  if (g.dirty) {
    g.dirty = 0;
    uint32_t at = 0;
    if (!RunProgram(g, &at)) {
      LogBadProgram(m, at);
      // The rebuild sets `dirty` again, so the next refresh runs the new program. This call makes
      // no spheres, and the part bounds keep their old values.
      GrModelGroupsRebuild(m);
      return;
    }
  }
  for (const GrModelBoundJob& job : g.boundJobs) g.localBounds[job.slot] = job.geometry->bounds;

  // Only group slots have spheres; the extra bone slots behind them are inputs alone.
  const uint32_t slots = g.ranges[m->partCount];
  GRMODEL_ASSERT(g.localBounds.Count() > 0 && g.localBounds.Count() == g.spheres.Count());
  for (uint32_t j = 0; j < slots; ++j) {
    const GrMatrix& t = g.transforms[j];
    const GrBound& b = g.localBounds[j];
    Vec3 c;
    float r = b.radius;
    if (t.flags & (GR_MAT_ROTATED | GR_MAT_SCALED)) {
      c = GrMatrixTransformPoint(t, b.centre);
      // The largest scale keeps the sphere around its contents when the axes scale differently.
      r *= GrMatrixMaxScale(t);
    } else {
      c = {b.centre.x + t.m[0][3], b.centre.y + t.m[1][3], b.centre.z + t.m[2][3]};
    }
    g.spheres[j] = {c.x, c.y, c.z, r};
  }
  for (uint32_t i = 0; i < m->partCount; ++i) {
    const uint32_t f = g.ranges[i], e = g.ranges[i + 1];
    GrBound& out = m->parts[i].bound;
    const GrMatrix& t = g.transforms[f];
    // A single group that is only moved keeps its local bound with the centre shifted. Other parts
    // get a bound made from their world spheres.
    if (e - f != 1 || (t.flags & (GR_MAT_ROTATED | GR_MAT_SCALED))) {
      GrBoundFromSpheres(&out, e - f, g.spheres.Data() + f);
    } else {
      out = g.localBounds[f];
      out.centre = {out.centre.x + t.m[0][3], out.centre.y + t.m[1][3], out.centre.z + t.m[2][3]};
    }
  }
}
