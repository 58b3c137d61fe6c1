// The pick history of automatic observing: which matches were not picked
// yet, which were and in what order, and which lie in closed categories.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/RandomApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Observer/ObObserverApi.h"

#include <algorithm>

namespace {

// Chooses matches for automatic observing so that unseen ones come first and seen ones repeat only
// afterwards. ObPickRefresh() feeds it from the browser's list, and ObPickNext() moves an id from
// unpicked to picked or, when no unpicked one will do, walks back through picked from the cursor.
// All functions share one instance with static lifetime; closed must stay sorted for its binary
// search, and 0 means no pick.
struct ObPickHistory {
  Array<uint32_t> unpicked, picked, closed;
  uint32_t cursor = 0;
  uint32_t last = 0;
};

ObPickHistory& History() {
  static ObPickHistory s_history;
  return s_history;
}

bool ObPickContains(const Array<uint32_t>& ids, uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool ObPickClosed(uint32_t id) {
  const Array<uint32_t>& closed = History().closed;
  return std::binary_search(closed.begin(), closed.end(), id);
}

// The last entry moves into the hole.
void ObPickRemoveAt(Array<uint32_t>* ids, uint32_t i) { ids->DeleteAtUnordered(i); }

const bool s_obPickReset = GmWinResetRegister("ObPick", ObPickReset);

}  // namespace

void ObPickShuffle(Array<uint32_t>* ids) {
  // Position i - 1 is swapped with one from 0 to i - 1, itself included. Lists of none or one skip
  // the loop.
  for (uint32_t i = ids->Count(); i > 1; --i) {
    const uint32_t j = RandRange(0, i);
    std::swap((*ids)[i - 1], (*ids)[j]);
  }
}

void ObPickRefresh(const uint32_t* closed, uint32_t closedCount, const uint32_t* open, uint32_t openCount, bool full) {
  ObPickHistory& h = History();
  h.closed.SetCount(0);
  if (closedCount) h.closed.Append(closed, closedCount);
  std::sort(h.closed.begin(), h.closed.end());
  if (!full) return;
  Array<uint32_t> openIds;
  if (openCount) openIds.Append(open, openCount);
  std::sort(openIds.begin(), openIds.end());
  auto isOpen = [&](uint32_t id) { return std::binary_search(openIds.begin(), openIds.end(), id); };
  // Runs backwards because a removal moves the last entry into the hole, and that entry has
  // already been tested.
  for (uint32_t i = h.unpicked.Count(); i-- > 0;)
    if (!isOpen(h.unpicked[i])) ObPickRemoveAt(&h.unpicked, i);
  for (uint32_t i = h.picked.Count(); i-- > 0;)
    if (!isOpen(h.picked[i])) {
      h.picked.DeleteAt(i);
      // Keeps the cursor on the same match: with 4, 7, 9 and cursor 2 on 9, removing 4 makes it 1,
      // still on 9.
      if (i < h.cursor) --h.cursor;
    }
  // Looking in the growing queue itself also keeps a repeated id from being added twice.
  for (uint32_t i = 0; i < openCount; ++i)
    if (!ObPickContains(h.unpicked, open[i]) && !ObPickContains(h.picked, open[i])) h.unpicked.Add(open[i]);
  ObPickShuffle(&h.unpicked);
}

uint32_t ObPickNext() {
  ObPickHistory& h = History();
  for (uint32_t i = 0; i < h.unpicked.Count(); ++i) {
    const uint32_t id = h.unpicked[i];
    if (ObPickClosed(id)) continue;
    ObPickRemoveAt(&h.unpicked, i);
    h.picked.Add(id);
    return h.last = id;
  }
  const uint32_t count = h.picked.Count();
  if (!count) return 0;
  // A cursor past the list (after removals) starts the walk at its end.
  if (h.cursor > count) h.cursor = count;
  // Allows one reshuffle. With three picked and the cursor at 1, the walk tests index 0,
  // reshuffles, then tests 2, 1 and 0 before giving up. A cursor already on the last index goes
  // down without one.
  bool wrap = count > 1 && h.cursor != count - 1;
  for (;;) {
    if (h.cursor > 0) {
      --h.cursor;
    } else if (wrap) {
      ObPickShuffle(&h.picked);
      h.cursor = count - 1;
      wrap = false;
    }
    const uint32_t id = h.picked[std::min(h.cursor, count - 1)];
    if (id != h.last && !ObPickClosed(id)) return h.last = id;
    if (h.cursor == 0 && !wrap) return 0;
  }
}

const Array<uint32_t>& ObPickUnpicked() { return History().unpicked; }
const Array<uint32_t>& ObPickPicked() { return History().picked; }
uint32_t ObPickCursor() { return History().cursor; }
uint32_t ObPickLast() { return History().last; }

void ObPickReset() {
  ObPickHistory& h = History();
  h.unpicked.FreeStorage(), h.picked.FreeStorage(), h.closed.FreeStorage();
  h.cursor = h.last = 0;
}
