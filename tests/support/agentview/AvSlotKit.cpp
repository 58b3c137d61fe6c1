/*
 * Builds a model file whose sequences are driven by a table of slot hashes and stance letters, and
 * dresses character views in it. SetUp stores the file in the archive, which has to happen before
 * Dress loads it by its id. SlotChar makes the agent, registers a view for it and passes it to
 * Dress; IndexOf then tells a test which sequence a key leads to.
 */
#include "support/agentview/AvSlotKit.h"

#include "Base/rtl/HandleApi.h"
#include "Engine/Model/MdlApi.h"
#include "support/agentview/AvTestView.h"
#include "support/content/ContentModel.h"

#include <algorithm>

ContentModel AvKitSlotCharacter() {
  // One second in the file's time units of 0.00001 s, so the walk lasts 0.8 * 100000 = 80000 units
  // and its last event, at 70000, falls inside it.
  constexpr uint32_t kSlotKitSecond = 100000;
  ContentModel m = AvKitCharacter();
  struct Named {
    uint32_t hash;
    const char* letters;  // one sequence per letter; "" for the plain id
    uint32_t variants;
  };
  // A row gives `variants` sequences for each of its letters: {STAND, "swb", 1} makes three
  // sequences with different keys, {STAND, "u", 3} three that share one key.
  const Named named[] = {
      {AV_SLOT_KIT_STAND, "u", 3}, {AV_SLOT_KIT_STAND, "swb", 1}, {AV_SLOT_KIT_WALK, "s", 1},
      {AV_SLOT_KIT_RUN, "w", 1},   {0x34D2901F, "u", 1},          {0x337C96C1, "s", 1},
      {0x3712868A, "w", 1},        {0x33E3FEA7, "b", 1},          {0x33E48DF5, "u", 1},
      {0x36557AF2, "uw", 1},       {0x338019B5, "u", 1},          {0x372F7CCE, "bu", 1},          {0x3036F616, "", 1},
      {0x313AC9D1, "", 1},         {0x358F8A7B, "", 1},           {0x48A1B171, "", 1},
      {0x5E4178FF, "", 1},         {0xBEC590C6, "", 1},           {AV_SLOT_KIT_LINKS[0], "", 1},
      {AV_SLOT_KIT_LINKS[1], "", 1},
  };
  std::vector<ContentModelSequence> sequences;
  uint32_t start = 0;
  // Sequences lie end to end on one time line: the first covers 0 to 100000, the second starts at
  // 100000.
  auto add = [&](uint32_t id, uint32_t length) {
    ContentModelSequence s;
    s.id = id;
    s.start = start;
    s.end = start + length;
    start += length;
    sequences.push_back(s);
  };
  for (const Named& n : named) {
    if (!*n.letters) add(n.hash, kSlotKitSecond);
    for (const char* l = n.letters; *l; ++l)
      for (uint32_t v = 0; v < n.variants; ++v)
        add(AvSeqKey(n.hash, *l), n.hash == AV_SLOT_KIT_WALK ? uint32_t(AV_SLOT_KIT_WALK_SECONDS * kSlotKitSecond)
                                                              : kSlotKitSecond);
  }
  // The model module looks sequences up by id: the file keeps them sorted.
  std::stable_sort(sequences.begin(), sequences.end(),
                   [](const ContentModelSequence& a, const ContentModelSequence& b) { return a.id < b.id; });
  // The walk is looked up by its key because sorting has moved it. Its event range counts from the
  // front of the model's event list.
  const uint32_t walk = AvSeqKey(AV_SLOT_KIT_WALK, 's');
  for (ContentModelSequence& s : sequences) {
    if (s.id != walk) continue;
    s.firstEvent = 0;
    s.endEvent = uint8_t(std::size(AV_SLOT_KIT_EVENTS));
  }
  for (const AvSlotKitEvent& e : AV_SLOT_KIT_EVENTS) m.events.push_back({e.time, e.code});
  m.sequences = sequences;
  return m;
}

void AvSlotKit::SetUp() {
  AvKit::SetUp();
  archive.Add(AV_KIT_SLOT_FILE, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(AvKitSlotCharacter()).Bytes());
}

// Returns null when the manager does not take the view.
AvCharView* AvSlotKit::SlotChar(uint32_t id) {
  Agent(id, Flat().x, Flat().y);
  auto* v = new AvCharView(id, 0, 1, 0);
  if (!AvManagerAdd(v)) return nullptr;
  Dress(v);
  return v;
}

void AvSlotKit::Dress(AvCharView* v) {
  HModel m = AvKitModel(AV_KIT_SLOT_FILE, v->position);
  v->SetModel(m);
  // The local handle is closed once the view has the model; the animation set is then read through
  // the view's own handle.
  HandleClose(m);
  v->animSet = AvAnimSetGet(v->model, true);
}

// For a key with variants this is the index of the first of them.
int32_t AvSlotKit::IndexOf(const AvCharView* v, uint32_t key) {
  uint32_t count = 0, first = 0;
  ModelGetSequenceInfo(v->model, key, &count, &first);
  return count ? int32_t(first) : -1;
}
