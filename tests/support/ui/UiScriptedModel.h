#pragma once
// A character model for the previews' idle stance (UiCharModelApi.h): the
// sequence ids its table holds, in order, and the plays it was asked for.
// While it lives it stands in for the model library's two calls, and its
// handle is what the test passes as the model. Header only; one at a time.
#include "Ui/UiCharModelApi.h"

#include <algorithm>
#include <cstdint>
#include <vector>

class UiScriptedModel {
 public:
  struct Play {
    uint32_t index, flags;
    bool operator==(const Play&) const = default;
  };
  explicit UiScriptedModel(std::vector<uint32_t> sequenceIds) : ids(std::move(sequenceIds)) {
    s_current = this;
    UiCharModelTestSetSeqOps(&kOps);
  }
  ~UiScriptedModel() {
    UiCharModelTestSetSeqOps(nullptr);
    s_current = nullptr;
  }
  UiScriptedModel(const UiScriptedModel&) = delete;
  UiScriptedModel& operator=(const UiScriptedModel&) = delete;

  HModel Handle() { return reinterpret_cast<HModel>(this); }

  std::vector<uint32_t> ids;
  std::vector<Play> plays;
  std::vector<uint32_t> asked;  // the ids looked up, in order
  uint32_t strayCalls = 0;

 private:
  static void Info(HModel model, uint32_t id, uint32_t* count, uint32_t* first) {
    UiScriptedModel* m = From(model);
    m->asked.push_back(id);
    const auto at = std::find(m->ids.begin(), m->ids.end(), id);
    *count = uint32_t(std::count(m->ids.begin(), m->ids.end(), id));
    *first = uint32_t(at - m->ids.begin());
  }
  static void PlayIndex(HModel model, uint32_t index, uint32_t flags) { From(model)->plays.push_back({index, flags}); }
  // Another model's calls are counted, so a test can see none came.
  static UiScriptedModel* From(HModel model) {
    if (model != s_current->Handle()) ++s_current->strayCalls;
    return s_current;
  }
  static constexpr UiCharModelSeqOps kOps = {Info, PlayIndex};
  static inline UiScriptedModel* s_current = nullptr;
};
