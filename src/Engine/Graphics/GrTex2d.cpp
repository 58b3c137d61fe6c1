// 2D texture data: content, change marks, the queue of pending pixel work
// under the per-frame budget, and the pixel operations.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Graphics/GrTexInternal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// Runs pixel operations on 2D texture data, at once when the data is ready and the budget allows,
// otherwise later from queues. A waiting operation sits in the queue of its destination and, if it
// has one, of its source, so work on shared data keeps its order. RunOrQueue makes that choice,
// and RunQueue drains a queue, either within the budget from the upkeep hook or by force when a
// result is needed now. Finished work leaves a change mark: a whole change is announced through
// the texture's id, while rectangles gather until GrTex2dPreFlush records them. The budget counter
// and the pending and dirty lists are shared by all the data objects.
#define GRTEX_ASSERT(expr) EDASSERTMSG(expr, "GrTexture")

enum GrTexOpKind : uint32_t { OP_ADJUST, OP_BLIT, OP_COPY, OP_REMOVE_LEVEL, OP_UNPACK };

// One side's place in the queue of one data object. prev and next run through operations that may
// hold that data on either side, so LinkOf must pick the right link at each step.
struct GrTexPendingLink {
  CIGrTexture2dData* data = nullptr;
  GrTexPendingOp* prev = nullptr;
  GrTexPendingOp* next = nullptr;
};

struct GrTexPendingOp {
  // The reference is taken when the operation is queued. One that runs at once just borrows the
  // pointer, so it is deleted directly and not through FreeOp, which would release a reference
  // nobody took.
  CIGrTexture2dData* source = nullptr;  // one reference
  GrTexPendingLink srcLink;
  GrTexPendingLink dstLink;
  GrTexOpKind kind = OP_ADJUST;
  float adjust[5] = {};
  ImgPoint point{};
  ImgRect rect{};
  uint32_t srcLevel = 0;
  uint32_t bltFlags = 0;
  int markChanged = 0;
  uint32_t key = 0;
  CIGrTexture2dData* Dest() const { return dstLink.data; }
};

// Called at the start of each upkeep pass; null skips the call.
void (*g_grTex2dCachePoll)() = GrTexCache2dPoll;

namespace {

// Colour adjusting and unpacking cost 1 unit and a blended blit 1 or 10. Plain blits, copies and
// level removal charge nothing, though a queued one still waits while the budget is used up.
constexpr uint32_t kBudgetLimited = 60;
constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
constexpr uint32_t kBlendLargeSide = 64;

uint32_t g_limit = kBudgetLimited;
uint32_t g_spent;
CIGrTexture2dData* g_pendingHead;
CIGrTexture2dData* g_pendingTail;
CIGrTexture2dData* g_dirtyHead;
CIGrTexture2dData* g_dirtyTail;

// Tested before the work and not against its cost, so the last operation may overshoot: at 59 of
// 60 a blit costing 10 still runs and leaves 69.
bool BudgetLeft() { return g_spent < g_limit; }
void Spend(uint32_t units) { g_spent += units; }

// ---- Intrusive global lists ------------------------------------------------------
template <CIGrTexture2dData* CIGrTexture2dData::*Prev, CIGrTexture2dData* CIGrTexture2dData::*Next,
          bool CIGrTexture2dData::*On>
struct DataList {
  // References to the global head and tail, so the temporary that Pending() or Dirty() returns
  // edits the real list.
  CIGrTexture2dData*& head;
  CIGrTexture2dData*& tail;
  void Unlink(CIGrTexture2dData* d) {
    // Makes unlinking twice harmless. Without the flag, an object that is not listed, with both
    // links null, would set head and tail to null and lose the list.
    if (!(d->*On)) return;
    ((d->*Prev) ? (d->*Prev)->*Next : head) = d->*Next;
    ((d->*Next) ? (d->*Next)->*Prev : tail) = d->*Prev;
    d->*Prev = d->*Next = nullptr;
    d->*On = false;
  }
  void Append(CIGrTexture2dData* d) {
    // An object already listed moves to the end instead of being linked twice.
    Unlink(d);
    d->*Prev = tail;
    (tail ? tail->*Next : head) = d;
    tail = d;
    d->*On = true;
  }
  void Prepend(CIGrTexture2dData* d) {
    Unlink(d);
    d->*Next = head;
    (head ? head->*Prev : tail) = d;
    head = d;
    d->*On = true;
  }
};
using GrTex2dPendingList = DataList<&CIGrTexture2dData::pendingPrev, &CIGrTexture2dData::pendingNext,
                             &CIGrTexture2dData::onPendingList>;
using DirtyList =
    DataList<&CIGrTexture2dData::dirtyPrev, &CIGrTexture2dData::dirtyNext, &CIGrTexture2dData::onDirtyList>;
GrTex2dPendingList Pending() { return {g_pendingHead, g_pendingTail}; }
DirtyList Dirty() { return {g_dirtyHead, g_dirtyTail}; }

// ---- Queues ----------------------------------------------------------------------
GrTexPendingLink& LinkOf(GrTexPendingOp* op, const CIGrTexture2dData* d) {
  // Data that is not the destination is taken to be the source, so callers must pass one of the
  // operation's two sides.
  return op->dstLink.data == d ? op->dstLink : op->srcLink;
}

// Whether `d`'s side of `op` lets it run: strict queue order where `d` is
// written, no earlier write where it is only read.
bool SideReady(const CIGrTexture2dData* d, const GrTexPendingOp* op) {
  return op->Dest() == d ? d->ReadyFor(op) : d->ReadableFor(op);
}

// Adds the operation at the end of the queue of `d` and moves `d` to the end of the pending list,
// even if it was listed before.
void QueueAppend(CIGrTexture2dData* d, GrTexPendingOp* op, GrTexPendingLink& link) {
  link.data = d;
  link.prev = d->queueLast;
  link.next = nullptr;
  if (d->queueLast) {
    LinkOf(d->queueLast, d).next = op;
  } else {
    d->queueFirst = op;
  }
  d->queueLast = op;
  Pending().Append(d);
}

// Works at any position, since an operation that heads one side's queue may stand in the middle of
// the other's. Data whose queue becomes empty leaves the pending list here.
void QueueUnlink(CIGrTexture2dData* d, GrTexPendingOp* op) {
  GrTexPendingLink& link = LinkOf(op, d);
  (link.prev ? LinkOf(link.prev, d).next : d->queueFirst) = link.next;
  (link.next ? LinkOf(link.next, d).prev : d->queueLast) = link.prev;
  link.prev = link.next = nullptr;
  if (!d->queueFirst) Pending().Unlink(d);
}

// Takes the operation out of both queues and frees it (its source reference dropped).
void FreeOp(GrTexPendingOp* op) {
  QueueUnlink(op->Dest(), op);
  // Kept in a local because the operation is deleted before the release. The release comes last
  // since it may drop the final reference, and the source's queue must be unlinked by then.
  CIGrTexture2dData* source = op->source;
  if (source) QueueUnlink(source, op);
  delete op;
  if (source) source->Release();
}

void ZeroLevels(ImgLevelTable mem, PixelFormat format, ImgSize size, uint32_t levels) {
  for (uint32_t k = 0; k < levels; ++k) std::memset(mem[k], 0, size_t(ImgCalcFormatLevelBytes(format, size, k)));
}

ImgSize GrTex2dLevelSize(ImgSize size, uint32_t level) {
  // Halves per level but stops at 1: 256 x 4 at level 3 is 32 x 1, as 4 >> 3 would give 0.
  return {std::max(1u, size.width >> level), std::max(1u, size.height >> level)};
}

void CheckModifiable(const CIGrTexture2dData* d) {
  GRTEX_ASSERT(d->flags & GR_TEX_MODIFIABLE);
  GRTEX_ASSERT(!d->IsTarget());
}

// ---- The operations ----------------------------------------------------------------
void ProcessAdjustColor(CIGrTexture2dData* d, const float a[5]) {
  if (!d->valid) return;
  CheckModifiable(d);
  ImgColorMatrix m;
  ImgColorMatrixIdentity(&m);
  // The neutral values are 0, 1 for brightness and contrast and 0, 1, 1 for hue, saturation and
  // value; a group left neutral skips its matrix step.
  if (a[0] != 0.0f || a[1] != 1.0f) ImgColorMatrixBrightnessContrast(&m, a[0], a[1]);
  if (a[2] != 0.0f || a[3] != 1.0f || a[4] != 1.0f) ImgColorMatrixHueSaturation(&m, a[2], a[3], a[4]);
  if (d->pixels) ImgAdjApply(d->pixels, d->format, d->size, d->levels, &m);
  d->MarkLevel0();
  Spend(1);
}

void ProcessBlt(CIGrTexture2dData* d, CIGrTexture2dData* s, ImgPoint point, ImgRect rect, uint32_t srcLevel,
                uint32_t bltFlags) {
  if (!d->valid) return;
  GRTEX_ASSERT(d->resident);
  bool allocated = false;
  // Blank data gets its memory at its first blit. `allocated` then decides what a refusal must
  // clean up and how wide the change mark is.
  if (!d->pixels && !d->IsTarget()) {
    d->pixels = ImgMemAlloc(d->format, d->size, d->levels, nullptr);
    allocated = true;
  }
  CheckModifiable(d);
  GRTEX_ASSERT(s && s->pixels && s->resident);
  bool zeroed = false;
  if (allocated) {
    // Zeroed unless the blit covers it whole.
    const ImgSize sl = GrTex2dLevelSize(s->size, srcLevel);
    if (std::min(rect.right, sl.width) - std::min(rect.left, sl.width) != d->size.width ||
        std::min(rect.bottom, sl.height) - std::min(rect.top, sl.height) != d->size.height) {
      ZeroLevels(d->pixels, d->format, d->size, d->levels);
      zeroed = true;
    }
  }
  // A refused first blit leaves defined (zero) pixels that every device reads again.
  auto refuse = [&](const char* message) {
    if (message) LogMsg(2, "%s", message);
    if (allocated) {
      // Memory left unfilled in the expectation of the blit is cleared now, because that blit will
      // not happen.
      if (!zeroed) ZeroLevels(d->pixels, d->format, d->size, d->levels);
      d->MarkWholeChanged();
    }
  };
  // An invalid source is refused without a log line.
  if (!s->valid) return refuse(nullptr);
  // The formats come from files: one the image layer cannot write this way
  // leaves the destination as a refused blit does.
  if (!ImgBltCanConvert(d->format, s->format, bltFlags)) {
    char line[96];
    std::snprintf(line, sizeof line, "ProcessBlt(): No conversion from format %u to format %u with blit flags %u",
                  uint32_t(s->format), uint32_t(d->format), bltFlags);
    return refuse(line);
  }
  if (!d->levels || srcLevel >= s->levels) return refuse("ProcessBlt(): Level offset beyond available level data");
  const uint32_t W = std::max(1u, d->size.width), H = std::max(1u, d->size.height);
  const ImgSize ss = GrTex2dLevelSize(s->size, srcLevel);
  // A point beyond the destination is pulled to its edge, where W - x is 0; the rectangle then
  // comes out empty and is refused below.
  uint32_t x = std::min(point.x, W), y = std::min(point.y, H);
  uint32_t left = rect.left, top = rect.top;
  uint32_t right = std::min(rect.right, ss.width), bottom = std::min(rect.bottom, ss.height);
  // Cuts the source rectangle to the room right of x. With W 64, x 48, left 0 and right 32, the
  // limit is 64 - 48 + 0 = 16, so 16 columns are copied.
  right = std::min(right, W - x + left);
  bottom = std::min(bottom, H - y + top);
  if (left >= right || top >= bottom) return refuse("ProcessBlt(): Rectangle entirely outside bounds");
  // Levels are paired from srcLevel on: a source of 7 levels read from level 2 offers 5.
  const uint32_t n = std::min(d->levels, s->levels - srcLevel);
  // Whole source level onto a destination of the same size. x and y need no test: with left 0,
  // right was limited to W - x, so it can equal W only when x is 0.
  if (W == ss.width && H == ss.height && left == 0 && top == 0 && right == ss.width && bottom == ss.height) {
    ImgBlt(d->pixels, nullptr, d->format, nullptr, s->pixels + srcLevel, nullptr, s->format, nullptr, ss, n, bltFlags,
           nullptr);
    // Levels the source could not supply are built from those just written: with 1 copied level
    // and 7 in the destination, levels 1 to 6.
    if (n < d->levels) ImgMipGenerate(d->pixels, d->format, d->size, nullptr, n, d->levels);
  } else {
    ImgBltRect(d->pixels, nullptr, d->format, {x, y}, d->size, nullptr, s->pixels + srcLevel, nullptr, s->format,
               {left, top, right, bottom}, ss, nullptr, n, bltFlags, nullptr);
  }
  // New memory means a device has no earlier copy of these pixels to patch, so the whole data is
  // marked and not a rectangle.
  if (allocated) {
    d->MarkWholeChanged();
  } else if (srcLevel != 0) {
    d->MarkLevel0();
  } else {
    // The mark is in destination coordinates: x 48 with source columns 0 to 16 gives 48 to 64.
    const uint32_t r[4] = {x, y, x + right - left, y + bottom - top};
    d->MarkRect(r);
  }
  // The charge goes by the full size of the source, not by the rectangle: 64 x 64 costs 1, 128 x
  // 64 costs 10, even for a small piece.
  if (bltFlags & GR_BLT_BLEND) Spend(s->size.width > kBlendLargeSide || s->size.height > kBlendLargeSide ? 10 : 1);
}

// Replaces the destination's content, size, format and validity. Unlike the other operations it
// also runs for invalid data, so the copy of a bad source becomes resident and invalid too.
void ProcessCopyFrom(CIGrTexture2dData* d, CIGrTexture2dData* s) {
  CheckModifiable(d);
  if (d->pixels) MemFree(d->pixels);
  d->pixels = nullptr;
  d->size = s->size;
  d->format = s->format;
  d->valid = s->valid;
  // The count is worked out again without the explicit-count flag, so it may exceed the source's;
  // the missing levels are generated below.
  d->levels = GrTexLevelCount(d->flags & ~GR_TEX_LEVEL_COUNT, d->size, 0);
  if (s->pixels) {
    d->pixels = ImgMemAlloc(d->format, d->size, d->levels, nullptr);
    const uint32_t n = std::min(d->levels, s->levels);
    ImgBlt(d->pixels, nullptr, d->format, nullptr, s->pixels, nullptr, s->format, nullptr, d->size, n, 0, nullptr);
    if (n < d->levels) ImgMipGenerate(d->pixels, d->format, d->size, nullptr, n, d->levels);
  }
  // The destination of a queued copy may have had no content until now; later work in its queue
  // waits for this.
  d->resident = 1;
  d->MarkWholeChanged();
}

// Drops the largest level: 64 x 64 with 7 levels becomes 32 x 32 with 6. It refuses once either
// side equals the format's block size or one level is left.
void ProcessRemoveLevel(CIGrTexture2dData* d, int markChanged) {
  if (!d->valid) return;
  CheckModifiable(d);
  const ImgSize b = ImgFormatBlockSize(d->format);
  if (d->levels > 1 && d->size.width != b.width && d->size.height != b.height) {
    d->levels -= 1;
    d->size = GrTex2dLevelSize(d->size, 1);
    // Size and level count are already the reduced ones here, and the call returns the table to
    // use from now on.
    if (d->pixels) d->pixels = ImgMemRemoveLevels(d->pixels, d->format, d->size, d->levels);
    if (markChanged) d->MarkWholeChanged();
  } else {
    LogMsg(2, "ProcessRemoveLevel(): Attempted to remove last level");
  }
}

void ProcessUnpack(CIGrTexture2dData* d, uint32_t key) {
  if (!d->valid) return;
  CheckModifiable(d);
  if (d->pixels) ImgUnpack(d->pixels, d->format, d->size, d->levels, key);
  d->MarkLevel0();
  Spend(1);
}

// Does the work but does not free the operation; RunOrQueue deletes it and RunQueue passes it to
// FreeOp.
void Perform(GrTexPendingOp* op) {
  CIGrTexture2dData* d = op->Dest();
  switch (op->kind) {
    case OP_ADJUST: ProcessAdjustColor(d, op->adjust); break;
    case OP_BLIT: ProcessBlt(d, op->source, op->point, op->rect, op->srcLevel, op->bltFlags); break;
    case OP_COPY: ProcessCopyFrom(d, op->source); break;
    case OP_REMOVE_LEVEL: ProcessRemoveLevel(d, op->markChanged); break;
    case OP_UNPACK: ProcessUnpack(d, op->key); break;
  }
}

// Runs the operation now when both sides are ready and the budget allows,
// else queues it and marks the destination changed so every device asks again.
void RunOrQueue(GrTexPendingOp* op) {
  CIGrTexture2dData* d = op->Dest();
  CIGrTexture2dData* s = op->source;
  // Null asks about a place behind everything queued: the destination's queue must be empty, while
  // the source may still have reads waiting, but no writes.
  const bool ready = d->ReadyFor(nullptr) && (!s || s->ReadableFor(nullptr));
  // Level removal ignores the budget here; once queued, it waits for budget like the rest unless
  // the run is forced.
  if (ready && (op->kind == OP_REMOVE_LEVEL || BudgetLeft())) {
    Perform(op);
    delete op;
    return;
  }
  // A queued operation needs two different data objects, because LinkOf tells its two links apart
  // by the destination alone.
  GRTEX_ASSERT(d && s != d && !d->IsTarget() && !(s && s->IsTarget()));
  if (s) {
    s->AddRef();
    op->source = s;
    QueueAppend(s, op, op->srcLink);
  }
  QueueAppend(d, op, op->dstLink);
  // The mark goes out before the pixels change; a GetInfo call that follows forces the queue and
  // so reports the finished state.
  d->MarkWholeChanged();
}

}  // namespace

// ---- Data object -------------------------------------------------------------------
CIGrTexture2dData::CIGrTexture2dData(uint32_t f) {
  flags = GrTexAutoFlags(f);
  GrObjectRegister(this, GR_ID_TEXTURE);
}

// A queued operation that reads this data holds a reference to it, so those still here at
// destruction write to it.
CIGrTexture2dData::~CIGrTexture2dData() {
  while (queueFirst) FreeOp(queueFirst);
  if (pixels) MemFree(pixels);
  pixels = nullptr;
  delete loader;
  loader = nullptr;
  Pending().Unlink(this);
  Dirty().Unlink(this);
  GrObjectReleaseId(this);
}

void CIGrTexture2dData::AddUser(CIGrTexture* texture, int isPrimary) {
  // Data without the modifiable flag takes a single user.
  GRTEX_ASSERT(users == 0 || (flags & GR_TEX_MODIFIABLE));
  CountUser(texture, isPrimary);
}

void CIGrTexture2dData::RemoveUser(CIGrTexture* texture) {
  UncountUser(texture);
  if (users == 0) {
    // Work whose result nobody can see any more goes, from the end of the queue.
    while (GrTexPendingOp* op = queueLast) {
      CIGrTexture2dData* dest = op->Dest();
      // An operation can go if it writes here, or if it is the last work of a destination without
      // users. Going from the end protects earlier steps: with an adjust here followed by a blit
      // into a texture in use, the loop stops at the blit and the adjust stays, since the blit
      // needs its result.
      const bool invisible = dest == this || (dest->users == 0 && dest->queueLast == op);
      if (!invisible) break;
      FreeOp(op);
    }
  }
  Release();
}

// Frees the pixels but leaves `resident` set. Resident data of this kind without pixels is what
// GetInfo, GetFormat and GrTextureSampleAlpha take as the sign to reload, hence the need for a
// loader.
void CIGrTexture2dData::DiscardPixels() {
  GRTEX_ASSERT(!queueFirst);
  GRTEX_ASSERT((flags & GR_TEX_DISCARDABLE) && !(flags & (GR_TEX_KEEP_PIXELS | GR_TEX_MODIFIABLE)));
  GRTEX_ASSERT(loader);
  if (pixels) MemFree(pixels);
  pixels = nullptr;
}

// The new flags must leave the copy modifiable, as ProcessCopyFrom asserts.
CIGrTextureData* CIGrTexture2dData::Clone(uint32_t newFlags) {
  GRTEX_ASSERT(!(flags & GR_TEX_DISCARDABLE));
  auto* copy = new CIGrTexture2dData(newFlags);
  copy->valid = valid;
  auto* op = new GrTexPendingOp;
  op->kind = OP_COPY;
  op->dstLink.data = copy;
  op->source = this;
  // Without earlier writes waiting, the copy is made now, whatever the budget. Otherwise it queues
  // behind them, so it gets their results but not those of writes queued later.
  if (ReadableFor(nullptr)) {
    ProcessCopyFrom(copy, this);
    delete op;
  } else {
    AddRef();
    QueueAppend(this, op, op->srcLink);
    QueueAppend(copy, op, op->dstLink);
    copy->MarkWholeChanged();
  }
  return copy;
}

void CIGrTexture2dData::ReadIfUnread() {
  if (loader && loader->OpenUnread()) loader->ReadNow();
}

void CIGrTexture2dData::Complete() {
  // Reading comes first, as the queue cannot start before the content is resident.
  ReadIfUnread();
  RunQueue(true);
}

void CIGrTexture2dData::Reload(bool forced) {
  GRTEX_ASSERT(loader);
  // Cleared before the loader is called, so that content set during the call keeps the 1 that
  // SetContent writes. Until then queued work on this data is held.
  resident = 0;
  loader->Reload(forced);
}

void CIGrTexture2dData::GetInfo(uint32_t out[2], uint32_t* outLevels, uint32_t* outFlags) {
  if (queueFirst || !resident) {
    ReadIfUnread();
    RunQueue(true);
  }
  // Cleared after the queue has run, since that work may set the mark itself. From here on a new
  // whole change is announced again.
  wholeChanged = 0;
  if (!pixels && valid && (flags & GR_TEX_DISCARDABLE) && resident) Reload(false);
  // Without pixels the answer is one 4 x 4 level, and GetFormat gives DXT1 to match. Render
  // targets have no pixels here either but report their real size.
  if (!pixels && !IsTarget()) {
    out[0] = out[1] = 4;
    *outLevels = 1;
  } else {
    out[0] = size.width;
    out[1] = size.height;
    *outLevels = levels;
  }
  *outFlags = flags;
}

PixelFormat CIGrTexture2dData::GetFormat() {
  if (!pixels && valid && (flags & GR_TEX_DISCARDABLE) && resident) Reload(false);
  return !pixels && !IsTarget() ? PIXEL_DXT1 : format;
}

int CIGrTexture2dData::IsReady() { return !queueFirst && resident; }

bool CIGrTexture2dData::ReadyFor(const GrTexPendingOp* op) const {
  if (!op) return !queueFirst && resident;
  // Strict order: the operation must head the queue. A copy may run into data that is not resident
  // yet, because the copy itself supplies the content.
  return queueFirst == op && (resident || (op->kind == OP_COPY && op->Dest() == this));
}

bool CIGrTexture2dData::ReadableFor(const GrTexPendingOp* op) const {
  if (!resident) return false;
  // Looks for a write ahead of `op`, or in the whole queue when `op` is null. Read, read, op is
  // readable; read, write, op is not.
  for (const GrTexPendingOp* q = queueFirst; q && q != op;) {
    if (q->Dest() == this) return false;
    q = q->srcLink.next;  // only reads of this data so far: it is their source
  }
  return true;
}

// Refuses while the data is shared. For a sole user a loader that is not pending is deleted, after
// which Reload and DiscardPixels, which assert a loader, no longer apply to this data.
int CIGrTexture2dData::MayChangeInPlace() {
  if (users > 1) return 0;
  if (loader) {
    if (loader->Pending()) {
      loader->Unlist();
    } else {
      delete loader;
      loader = nullptr;
    }
  }
  return 1;
}

int CIGrTexture2dData::SaveToFile(const wchar* path) {
  GRTEX_ASSERT(pixels);
  return GrImageSaveFile(path, pixels, nullptr, format, size, levels);
}

// `given` is the number of levels in `mem`, `wanted` the number asked for. Memory handed over is
// kept if its layout passes the check; otherwise its pixels are copied and `rejected` is set to 1.
void CIGrTexture2dData::SetContent(ImgLevelTable mem, PixelFormat f, ImgSize s, uint32_t given, uint32_t wanted,
                                   int takeOver, int* rejected) {
  GRTEX_ASSERT(!pixels);
  if (rejected) *rejected = 0;
  if ((flags & GR_TEX_CURSOR) && (s.width != 32 || s.height != 32)) {
    LogMsg(2, "Cursor dimensions must be %ux%u", 32u, 32u);
    // A refused cursor still uses up memory handed over, and the data stays without the new
    // content.
    if (takeOver && mem) MemFree(mem);
    return;
  }
  bool accepted = false;
  if (takeOver && mem) {
    accepted = ImgMemCheckLayout(mem, f, s, 0, false);
    if (!accepted && rejected) *rejected = 1;
  }
  levels = GrTexLevelCount(flags, s, wanted);
  format = f;
  size = s;
  if (accepted && !IsTarget()) {
    pixels = mem;
  } else if (mem && !IsTarget()) {
    pixels = ImgMemAlloc(f, s, levels, nullptr);
    ImgBlt(pixels, nullptr, f, nullptr, mem, nullptr, f, nullptr, s, std::min(levels, given), 0, nullptr);
  }
  // Memory handed over and not kept (refused, or a render target's) is freed.
  if (takeOver && mem && pixels != mem) MemFree(mem);
  // Fills the levels the caller did not give: with 1 given of 7, levels 1 to 6 are generated.
  if (pixels && given && given < levels) ImgMipGenerate(pixels, f, s, nullptr, given, levels);
  resident = 1;
  MarkWholeChanged();
  // Work queued while the content was missing can start now, within the budget.
  if (queueFirst) RunQueue(false);
}

// Replaces a gathered rectangle, so the data leaves the dirty list. Repeated calls do nothing
// until GetInfo clears the mark.
void CIGrTexture2dData::MarkWholeChanged() {
  if (wholeChanged) return;
  wholeChanged = 1;
  Dirty().Unlink(this);
  GrIdMarkChanged(GR_ID_TEXTURE, id);
}

// Keeps one box around the changes: {0, 0, 8, 8} and then {32, 32, 40, 40} become {0, 0, 40, 40}.
// A whole change already covers the rectangle, so it is dropped.
void CIGrTexture2dData::MarkRect(const uint32_t r[4]) {
  if (wholeChanged) return;
  if (onDirtyList) {
    dirty[0] = std::min(dirty[0], r[0]);
    dirty[1] = std::min(dirty[1], r[1]);
    dirty[2] = std::max(dirty[2], r[2]);
    dirty[3] = std::max(dirty[3], r[3]);
  } else {
    std::memcpy(dirty, r, sizeof dirty);
    Dirty().Append(this);
  }
}

void CIGrTexture2dData::MarkLevel0() {
  const uint32_t r[4] = {0, 0, size.width, size.height};
  MarkRect(r);
}

// Runs operations from the front until the queue is empty, the other side of one is not ready or,
// unless forced, the budget is used up.
void CIGrTexture2dData::RunQueue(bool forced) {
  if (!queueFirst || !SideReady(this, queueFirst)) return;
  if (!forced && !BudgetLeft()) return;
  // Freeing an operation may drop a reference to this object, so one is held until the loop is
  // done.
  AddRef();
  while (GrTexPendingOp* p = queueFirst) {
    if (!forced && !BudgetLeft()) break;
    CIGrTexture2dData* other = p->Dest() != this ? p->Dest() : p->source;
    if (other && !SideReady(other, p)) {
      if (forced && other->loader && other->loader->OpenUnread()) {
        other->loader->ReadNow();
        continue;
      }
      // Forced: the other side's earlier work runs first (it was all queued
      // before this operation, so the recursion only goes back in time).
      if (forced && other->queueFirst && other->queueFirst != p) {
        other->AddRef();
        other->RunQueue(true);
        // Retrying makes sense only if the recursion changed something; otherwise the loop would
        // repeat the same step without end, so it stops and leaves the work queued.
        const bool moved = queueFirst != p || SideReady(other, p);
        other->Release();
        if (moved) continue;
      }
      break;
    }
    // FreeOp drops the operation's own reference to its source, yet the other side is still used
    // afterwards.
    if (other) other->AddRef();
    Perform(p);
    FreeOp(p);
    if (other) {
      // The operation just removed may have been what blocked the other side's next one.
      other->RunQueue(forced);
      other->Release();
    }
  }
  if (!queueFirst) Pending().Unlink(this);
  Release();
}

// ---- Pixel operations on handles --------------------------------------------------
namespace {

CIGrTexture2dData* Writable2d(HGrTexture texture) {
  CIGrTexture* t = GrTexFromHandle(texture);
  GRTEX_ASSERT(t->data->GetType() == GR_TEX_TYPE_2D);
  // Must come before the data pointer is read, because a texture sharing its data may be given a
  // copy of its own here.
  GrTexMakeWritable(t);
  auto* d = static_cast<CIGrTexture2dData*>(t->data);
  GRTEX_ASSERT(d->flags & GR_TEX_MODIFIABLE);
  return d;
}

CIGrTexture2dData* Data2d(HGrTexture texture) {
  CIGrTexture* t = GrTexFromHandle(texture);
  GRTEX_ASSERT(t->data->GetType() == GR_TEX_TYPE_2D);
  return static_cast<CIGrTexture2dData*>(t->data);
}

}  // namespace

void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float value) {
  CIGrTexture2dData* d = Writable2d(texture);
  auto* op = new GrTexPendingOp;
  op->kind = OP_ADJUST;
  op->dstLink.data = d;
  const float a[5] = {brightness, contrast, hue, saturation, value};
  std::memcpy(op->adjust, a, sizeof a);
  RunOrQueue(op);
}

void GrTextureCopyRect(HGrTexture dst, ImgPoint point, HGrTexture src, ImgRect rect, uint32_t srcLevel,
                       uint32_t bltFlags) {
  // The destination is made writable before the source is looked up. If two textures share data,
  // the destination gets its own first, and the two pointers differ as asserted below.
  CIGrTexture2dData* d = Writable2d(dst);
  CIGrTexture2dData* s = Data2d(src);
  GRTEX_ASSERT(s != d);
  auto* op = new GrTexPendingOp;
  op->kind = OP_BLIT;
  op->dstLink.data = d;
  op->source = s;
  op->point = point;
  op->rect = rect;
  op->srcLevel = srcLevel;
  op->bltFlags = bltFlags;
  RunOrQueue(op);
}

void GrTextureCopy(HGrTexture dst, ImgPoint point, HGrTexture src, uint32_t bltFlags) {
  // The huge right and bottom edges stand for the whole source; ProcessBlt cuts them to the
  // source's size.
  GrTextureCopyRect(dst, point, src, {0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0, bltFlags);
}

void GrTextureRemoveLevel(HGrTexture texture, int markChanged) {
  CIGrTexture2dData* d = Writable2d(texture);
  auto* op = new GrTexPendingOp;
  op->kind = OP_REMOVE_LEVEL;
  op->dstLink.data = d;
  op->markChanged = markChanged;
  RunOrQueue(op);
}

void GrTextureUnpack(HGrTexture texture, uint32_t key) {
  CIGrTexture2dData* d = Writable2d(texture);
  auto* op = new GrTexPendingOp;
  op->kind = OP_UNPACK;
  op->dstLink.data = d;
  // Any nonzero key becomes 1.
  op->key = key ? 1 : 0;
  RunOrQueue(op);
}

void GrTextureResizeTarget(HGrTexture texture, ImgSize size, PixelFormat format) {
  CIGrTexture2dData* d = Data2d(texture);
  GRTEX_ASSERT(d->IsTarget());
  d->size = size;
  d->format = format;
  // Announced directly and not through MarkWholeChanged, which would stay silent while an earlier
  // mark is still set.
  GrIdMarkChanged(GR_ID_TEXTURE, d->id);
}

int GrTextureRewrite(HGrTexture texture, const void* const* mem, PixelFormat format, ImgSize size, uint32_t levels) {
  GRTEX_ASSERT(mem);
  CIGrTexture* t = GrTexFromHandle(texture);
  if (t->data->GetType() != GR_TEX_TYPE_2D) return 0;
  auto* d = static_cast<CIGrTexture2dData*>(t->data);
  // Data another texture sees, or that a file may read again, is not the caller's to overwrite.
  if (d->users != 1 || d->loader || d->IsTarget() || (d->flags & GR_TEX_DISCARDABLE)) return 0;
  if (d->format != format || d->size.width != size.width || d->size.height != size.height || d->levels != levels)
    return 0;
  // Work queued on it, or reading from it, sees the old pixels.
  if (d->queueFirst) d->RunQueue(true);
  // A forced run can still leave work behind when the other side of an operation cannot be made
  // ready; nothing is written then.
  if (d->queueFirst || !d->pixels || !d->resident || !d->valid) return 0;
  for (uint32_t k = 0; k < levels; ++k)
    std::memcpy(d->pixels[k], mem[k], size_t(ImgCalcFormatLevelBytes(format, size, k)));
  // Level 0 whole: a device rewrites every level of its copy from it.
  d->MarkLevel0();
  return 1;
}

uint32_t GrTextureSampleAlpha(HGrTexture texture, float u, float v, uint32_t level) {
  CIGrTexture2dData* d = Data2d(texture);
  if (!d->pixels && d->valid && (d->flags & GR_TEX_DISCARDABLE) && d->resident) d->Reload(false);
  if (!d->IsReady()) d->Complete();
  GRTEX_ASSERT(d->pixels && d->format == PIXEL_DXT5 && u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f);
  // A level past the end uses the smallest one: level 9 of 7 levels reads level 6.
  const uint32_t l = std::min(level, d->levels - 1);
  return ImgSampleAlpha(d->pixels[l], d->format, GrTex2dLevelSize(d->size, l), u, v);
}

void GrTextureSetUnpackBudget(int limited) { g_limit = limited ? kBudgetLimited : kNoLimit; }

// ---- Device hooks ------------------------------------------------------------------
void GrTex2dBudgetResetHook(uint32_t) { g_spent = 0; }

void GrTex2dUpkeepHook(uint32_t) {
  if (g_grTex2dCachePoll) g_grTex2dCachePoll();
  // Objects whose work must wait leave the list for this pass (held, in order).
  std::vector<CIGrTexture2dData*> aside;
  while (g_pendingHead && BudgetLeft()) {
    CIGrTexture2dData* d = g_pendingHead;
    d->AddRef();
    d->RunQueue(false);
    // Work left over means it has to wait. Unless this object leaves the list, it would stay at
    // the head and the loop would try it again and again. The reference taken above keeps it alive
    // while set aside.
    if (d->queueFirst && d->onPendingList) {
      Pending().Unlink(d);
      aside.push_back(d);
    } else {
      d->Release();
    }
  }
  // Back at the front, in their order.
  for (size_t i = aside.size(); i-- > 0;) {
    // Going backwards keeps the order: from A, B first B is put in front, then A before it. An
    // object whose queue was emptied through another one's run in the meantime is not listed
    // again.
    if (aside[i]->queueFirst) Pending().Prepend(aside[i]);
    aside[i]->Release();
  }
}

void GrTex2dPreFlush(uint32_t) {
  while (CIGrTexture2dData* d = g_dirtyHead) {
    // Unlinked first, so the next MarkRect starts a fresh rectangle instead of growing the one
    // recorded here.
    Dirty().Unlink(d);
    GrIdRecordTextureUpdate(d->id, d->dirty);
  }
}

uint32_t GrTex2dTestBudgetSpent() { return g_spent; }
// Counts data objects and not operations: a single waiting blit lists both its source and its
// destination, which gives 2.
uint32_t GrTex2dTestPendingCount() {
  uint32_t n = 0;
  for (CIGrTexture2dData* d = g_pendingHead; d; d = d->pendingNext) ++n;
  return n;
}
