// Skill descriptions: every skill of the generated table at ranks 0 to 12,
// as the skill list's description form asks for them, against formatting the
// same body texts with three plain numbers. The heap calls of a warm pass,
// per description, stand beside each side: the text builders' own (the
// reference's) are most of them.
#include "Base/rtl/PropApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinCommonInternal.h"
#include "support/BenchCompare.h"
#include "support/fakes/AllocCounter.h"

#include <cstdlib>

namespace {

constexpr uint32_t kSkDescRanks = 13;

// The helpers' neighbours without the preference and mission clients: the
// full texts on an ordinary map.
class SkDescPeers : public GmWinPeers {
 public:
  uint32_t PrefBool(uint32_t) override { return 0; }
  uint32_t MapIsType5() override { return 0; }
};

// A text context of its own for the run, the peers in force while it lives.
struct SkDescRig {
  SkDescRig() : block(PropCreate(PROP_FLAG_INTERACTIVE)), previous(ExeGetContext()) {
    ExeSetContext(block);
    GmWinTestSetPeers(&peers);
  }
  ~SkDescRig() {
    GmWinTestSetPeers(nullptr);
    ExeSetContext(previous);
    PropDestroy(block);
  }
  SkDescPeers peers;
  PropSet* block;
  PropSet* previous;
};

uint32_t SkDescSkills() { return BenchIsSmoke() ? 200 : CONST_SKILL_COUNT; }

// One fill of the description form: each skill at each rank, the text
// buffers flushed after each skill as a frame would.
void SkDescOurs(uint32_t skills, size_t* words) {
  for (uint32_t skill = 0; skill < skills; ++skill) {
    for (uint32_t rank = 0; rank < kSkDescRanks; ++rank) *words += GmSkGetDescriptionAtRank(skill, rank)[0] != 0;
    TextFlushBuffers();
  }
}

void SkDescRef(uint32_t skills, size_t* words) {
  for (uint32_t skill = 0; skill < skills; ++skill) {
    const ConstSkillRec* rec = ConstGetSkill(skill);
    for (uint32_t rank = 0; rank < kSkDescRanks; ++rank) {
      const wchar* text =
          TextFormatId(rec->descId, 10, TextFormatId(4, 1, rec->desc1[0] + rank, 0), 11,
                       TextFormatId(4, 1, rec->desc2[0] + rank, 0), 12, TextFormatId(4, 1, rec->desc3[0] + rank, 0), 0);
      *words += text[0] != 0;
    }
    TextFlushBuffers();
  }
}

void SkDescribeOurs(benchmark::State& state) {
  SkDescRig rig;
  size_t words = 0;
  SkDescOurs(SkDescSkills(), &words);  // warm: the numbers' arrays and the text buffers grown
  for (auto _ : state) SkDescOurs(SkDescSkills(), &words);
  AllocCounter counter;
  SkDescOurs(SkDescSkills(), &words);
  const MemTestCounts counts = counter.Stop();
  state.counters["allocs/desc"] = double(counts.allocs) / (SkDescSkills() * kSkDescRanks);
  benchmark::DoNotOptimize(words);
  state.SetItemsProcessed(int64_t(state.iterations()) * SkDescSkills() * kSkDescRanks);
}

void SkDescribeRef(benchmark::State& state) {
  SkDescRig rig;
  size_t words = 0;
  SkDescRef(SkDescSkills(), &words);
  for (auto _ : state) SkDescRef(SkDescSkills(), &words);
  AllocCounter counter;
  SkDescRef(SkDescSkills(), &words);
  state.counters["allocs/desc"] = double(counter.Stop().allocs) / (SkDescSkills() * kSkDescRanks);
  benchmark::DoNotOptimize(words);
  state.SetItemsProcessed(int64_t(state.iterations()) * SkDescSkills() * kSkDescRanks);
}

XQ_BENCH_PAIR("sk/describe", 0.5, SkDescribeOurs, SkDescribeRef, 3);

}  // namespace
