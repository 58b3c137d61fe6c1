// The item client's context: its life, its reset, the item file table and
// the label table.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "AgentView/CpsApi.h"
#include "Client/Item/ItCliInternal.h"
#include "Net/Proto/ItemNameApi.h"

using namespace ItemClient;

// Sets up and tears down the item client's state, requests item files and keeps the label table.
// The destructor and a plain reset share ItCliResetContext, which is handed the context so that it
// also works on one that is going away. File requests enter the table through ItCliFileTableAdd,
// and FilesReady later marks them and tells listeners which items were waiting. Labels are written
// cell by cell and read through an item's modifier.
ItCliContext::ItCliContext() : composer(std::make_unique<ItemNameComposer>()) {
  ItemNameInit(composer.get());
  ItCliAgentInit();
}

ItCliContext::~ItCliContext() {
  ItCliResetContext(this, false);
  for (auto& [id, timer] : timers) ItemTimerDestroy(timer);
  timers.clear();
}

void ItCliResetContext(ItCliContext* ctx, bool announce) {
  // Must come before the items are freed: dropping inventories and bags writes into the items they
  // point at.
  ItCliInvResetIn(ctx);
  for (size_t id = 0; id < ctx->items.size(); ++id)
    if (ctx->items[id]) ItCliItemFreeIn(ctx, ctx->items[id]);
  ctx->items.clear();
  ItCliFileTableClearIn(ctx);
  ItCliMarketClearIn(ctx, announce);
}

void ItCliReset() { ItCliResetContext(ItCliCtx(), true); }

void ItCliEnableFileNotices() { ItCliCtx()->files.noticesEnabled = true; }

// ---- Item files ------------------------------------------------------------------------------

namespace {

int FilesReady() {
  ItClient* client = ItClientGet();
  if (!client) return 1;
  FileTable& t = static_cast<ItCliContext*>(client)->files;
  // Copied first: a listener may register more files.
  std::vector<uint32_t> waiting;
  waiting.swap(t.waiting);
  // Cleared before the notices go out, so that a listener adding files registers a new wait.
  t.waitRegistered = false;
  for (auto& [id, def] : t.byId) def->ready = 1;
  if (t.noticesEnabled)
    for (uint32_t item : waiting) GameEvtSend<GameEvtItemFilesReady>(item);
  return 1;
}

}  // namespace

void ItCliFileTableAdd(uint32_t itemId, uint32_t count, const uint32_t* fileIds) {
  FileTable& t = ItCliCtx()->files;
  bool added = false;
  uint32_t asked = count;  // the files from the first dropped one on are not asked for
  for (uint32_t i = 0; i < count; ++i) {
    // A known file is skipped here, but it is still part of the request below if another file of
    // the list is new.
    if (t.byId.count(fileIds[i])) continue;
    if (t.byId.size() >= IT_FILE_TABLE_MAX) {
      if (!t.fullLogged)
        LogMsg(2, "ItCliFileTableAdd (item %u): more than %u files; dropped", itemId, IT_FILE_TABLE_MAX);
      t.fullLogged = true;
      // With five ids and the table full at i = 3, asked becomes 3 and the request covers ids 0 to
      // 2.
      asked = i;
      break;
    }
    FileDef* def = t.defs.New();
    def->fileId = fileIds[i];
    t.byId.emplace(fileIds[i], def);
    added = true;
  }
  if (!added) return;
  WorldSvcGet().DnRequestFiles(asked, fileIds, 0x14);
  if (!t.noticesEnabled) return;
  if (!t.waitRegistered) {
    WorldSvcGet().DnWhenReady(FilesReady, 1);
    t.waitRegistered = true;
  }
  t.waiting.push_back(itemId);
}

void ItCliFileTableRequestComposite(uint32_t compositeId) {
  FileTable& t = ItCliCtx()->files;
  // The scratch array is emptied and used again; these files do not enter the table, so no notice
  // is queued for them.
  t.scratch.SetCount(0);
  CpsCollectManifest(1, &compositeId, &t.scratch);
  if (t.scratch.Count()) WorldSvcGet().DnRequestFiles(t.scratch.Count(), t.scratch.Data(), 0x10);
}

void ItCliFileTableClearIn(ItCliContext* ctx) {
  FileTable& t = ctx->files;
  for (auto& [id, def] : t.byId) t.defs.Delete(def);
  t.byId.clear();
  // Notices are off after a reset until ItCliEnableFileNotices is called again.
  t.noticesEnabled = false;
  t.fullLogged = false;
  if (t.waitRegistered) {
    WorldSvcGet().DnCancelWhenReady(FilesReady);
    t.waitRegistered = false;
  }
  t.waiting.clear();
  t.waiting.shrink_to_fit();
}

void ItCliFileTableClear() { ItCliFileTableClearIn(ItCliCtx()); }

// ---- Labels ----------------------------------------------------------------------------------

void ItCliLabelSet(uint32_t row, uint32_t column, const wchar* a, const wchar* b, const wchar* c, const wchar* d) {
  ItCliContext* ctx = ItCliCtx();
  auto& rows = ctx->labels;
  const size_t have = row < rows.size() ? rows[row].size() : 0;
  // Cells the row has to grow by: with 3 cells, column 5 adds 3 and column 2 adds none. The cap is
  // tested on this before any resize, so a refusal changes nothing.
  const size_t added = column < have ? 0 : column + 1 - have;
  if (ctx->labelCells + added > IT_LABEL_CELLS_MAX) {
    LogMsg(2, "ItCliLabelSet (row %u, column %u): label table full", row, column);
    return;
  }
  if (rows.size() <= row) rows.resize(row + 1);
  auto& cells = rows[row];
  if (cells.size() <= column) cells.resize(column + 1);
  ctx->labelCells += uint32_t(added);
  static const wchar kEmpty[] = {0};
  const wchar* texts[4] = {a, b, c, d};
  // A null text is stored as an empty one, so a written cell reads back as non-null, while cells
  // made only by the resize read back as null.
  for (int i = 0; i < 4; ++i) cells[column][i].Assign(texts[i] ? texts[i] : kEmpty);
}

uint32_t ItCliGetItemLabel(uint32_t id, uint32_t column, const wchar* out[4]) {
  EDASSERT(out);
  const uint32_t row = ItCliModifier(ItCliItemGet(id, true), 647, true, 33);
  const auto& rows = ItCliCtx()->labels;
  for (int i = 0; i < 4; ++i) out[i] = nullptr;
  if (row >= rows.size() || column >= rows[row].size()) return 0;
  // The pointers lead into the label cells and hold only until a cell is assigned again or its row
  // or the table grows.
  for (int i = 0; i < 4; ++i) out[i] = rows[row][column][i].Get();
  return 1;
}
