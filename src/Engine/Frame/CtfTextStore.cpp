// The text-services path: the game's text store, edited by a text service in
// UI-less mode, and the module that turns what the service does into the
// input-method layer's blocks.
#include "Engine/Frame/CtfInternal.h"
#include "Engine/Frame/ImeApi.h"

#include "Base/rtl/MemApi.h"
#include "Platform/Os/OsInputApi.h"

#include <algorithm>
#include <cstring>

namespace {

// Lays the bytes out as the platform keeps an identifier in memory: the first three fields low
// byte first, the last eight bytes in written order. So 0x372E0716 gives 16 07 2E 37 and 0x974F
// gives 4F 97, while the 64-bit part starts with its top byte, A0. Identifiers are compared byte
// by byte, so another order would match nothing.
constexpr CtfGuid MakeGuid(uint32_t a, uint16_t b, uint16_t c, uint64_t d) {
  CtfGuid g = {};
  for (int i = 0; i < 4; i++) g.bytes[i] = uint8_t(a >> (8 * i));
  for (int i = 0; i < 2; i++) g.bytes[4 + i] = uint8_t(b >> (8 * i)), g.bytes[6 + i] = uint8_t(c >> (8 * i));
  for (int i = 0; i < 8; i++) g.bytes[8 + i] = uint8_t(d >> (8 * (7 - i)));
  return g;
}

}  // namespace

const CtfGuid kCtfAttrInputScope = MakeGuid(0x372E0716, 0x974F, 0x40AC, 0xA08808CDC92EBFBCull);
const CtfGuid kCtfAttrFont = MakeGuid(0x6BAB707F, 0x8785, 0x4C39, 0x8B5296F878303FFBull);
const CtfGuid kCtfAttrVertical = MakeGuid(0x6BBA8195, 0x046F, 0x4EA9, 0xB31197FD66C4274Bull);

// ---- The data object ------------------------------------------------------------------

uint32_t CtfDataObject::Release() {
  // The count starts at 1 for the creator. It is copied to a local because the member is gone once
  // the object deletes itself.
  uint32_t left = --m_refs;
  if (!left) delete this;
  return left;
}

// The format must match exactly, but medium and aspect are bit masks, so a caller offering several
// media passes as long as global memory is among them. GetData and GetDataHere both rely on this
// test.
int32_t CtfDataObject::QueryGetData(const CtfFormat& f) const {
  if (f.format != CTF_CF_UNICODETEXT) return CTF_DV_E_FORMATETC;
  if (!(f.medium & CTF_TYMED_HGLOBAL)) return CTF_DV_E_TYMED;
  if (!(f.aspect & CTF_DVASPECT_CONTENT)) return CTF_DV_E_DVASPECT;
  return CTF_S_OK;
}

// On any failure the caller sees a null block and 0 bytes, as both are cleared first. The size
// counts the terminator: "ab" is three units, so 6 bytes.
int32_t CtfDataObject::GetData(const CtfFormat& f, char16_t** block, uint32_t* bytes) {
  *block = nullptr;
  *bytes = 0;
  if (int32_t r = QueryGetData(f); r != CTF_S_OK) return r;
  uint32_t size = static_cast<uint32_t>(m_text.size() * 2);
  auto* b = static_cast<char16_t*>(MEMALLOC(size, 0));
  if (!b) return CTF_E_OUTOFMEMORY;
  std::memcpy(b, m_text.data(), size);
  *block = b;
  *bytes = size;
  return CTF_S_OK;
}

int32_t CtfDataObject::GetDataHere(const CtfFormat& f, char16_t* block, uint32_t bytes) {
  if (int32_t r = QueryGetData(f); r != CTF_S_OK) return r;
  uint32_t size = static_cast<uint32_t>(m_text.size() * 2);
  // The caller's block must have room for the terminator too: "ab" needs 6 bytes, and 5 are
  // refused with nothing written.
  if (!block || bytes < size) return CTF_STG_E_MEDIUMFULL;
  std::memcpy(block, m_text.data(), size);
  return CTF_S_OK;
}

int32_t CtfDataObject::GetCanonicalFormatEtc(const CtfFormat& in, CtfFormat* out) const {
  *out = in;
  return CTF_DATA_S_SAMEFORMATETC;
}

// ---- The text store -------------------------------------------------------------------

namespace {
// The window's client area in screen coordinates (empty without a window).
HostWinRect ClientOnScreen(HWin win) {
  int32_t x = 0, y = 0;
  uint32_t w = 0, h = 0;
  if (!HostWinGetRect(win, &x, &y, &w, &h)) return {};
  // The host gives origin and size, while the callers want edges: origin (100, 50) with size 800 x
  // 600 becomes 100, 50, 900, 650.
  return {x, y, x + int32_t(w), y + int32_t(h)};
}
}  // namespace

CoTextStoreACP::CoTextStoreACP(HWin win) : m_win(win) {
  m_text.reserve(256);
  // The text ends in a terminator from the start. Length() is the size less one, so a store
  // without this element would report -1.
  m_text.push_back(0);
  // The order matters: SetNullAtom addresses the input scope as entry 0, and
  // RetrieveRequestedAttrs hands attributes out in this order.
  m_attrs[0] = {0, kCtfAttrInputScope, {HOST_TS_VT_I4, 0}, {HOST_TS_VT_I4, 0}};
  m_attrs[1] = {0, kCtfAttrFont, {HOST_TS_VT_I4, 0}, {HOST_TS_VT_I4, 0}};
  m_attrs[2] = {0, kCtfAttrVertical, {HOST_TS_VT_BOOL, 0}, {HOST_TS_VT_BOOL, 0}};
}

void CoTextStoreACP::SetNullAtom(int32_t atom) {
  // Both fields are set because MarkAttrs copies the default over the value at each request; a
  // changed value alone would be lost there.
  m_attrs[0].value.value = m_attrs[0].defaultValue.value = atom;
}

// Drops a reference. The overload taking a bool is a different operation: it ends a lock.
uint32_t CoTextStoreACP::Release() {
  uint32_t left = --m_refs;
  if (!left) delete this;
  return left;
}

// There is one sink at a time. The same sink advised again only changes its mask; a second one is
// refused until the first is unadvised. The store keeps a plain pointer and takes no reference.
int32_t CoTextStoreACP::AdviseSink(HostTsSink* sink, uint32_t mask) {
  if (!sink) return CTF_E_INVALIDARG;
  if (sink == m_sink) {
    m_mask = mask;
    return CTF_S_OK;
  }
  if (m_sink) return CTF_CONNECT_E_ADVISELIMIT;
  m_sink = sink;
  m_mask = mask;
  return CTF_S_OK;
}

int32_t CoTextStoreACP::UnadviseSink(HostTsSink* sink) {
  if (!m_sink || sink != m_sink) return CTF_CONNECT_E_NOCONNECTION;
  m_sink = nullptr;
  m_mask = 0;
  return CTF_S_OK;
}

// Runs the sink's edit synchronously: the lock is held exactly as long as OnLockGranted runs, and
// its return value becomes the caller's result. Flags with neither read nor write bits give a read
// lock. A sink must be set, which RequestLock checks first.
void CoTextStoreACP::Grant(uint32_t flags, int32_t* result) {
  m_lock = flags & HOST_TS_LF_READWRITE;
  if (!m_lock) m_lock = HOST_TS_LF_READ;
  int32_t r = m_sink->OnLockGranted(m_lock);
  if (result) *result = r;
  Release(false);
}

// Ends the current lock, then does what had to wait for it: first a queued read-write grant, then
// the layout notice for changed text. This order lets one notice cover the edits of both grants.
void CoTextStoreACP::Release(bool) {
  m_lock = 0;
  // The sink may go away inside a grant: each step asks again.
  if (m_queuedReadWrite && m_sink) {
    m_queuedReadWrite = false;
    m_lock = HOST_TS_LF_READWRITE;
    m_sink->OnLockGranted(m_lock);
    m_lock = 0;
  }
  if (m_textChanged && m_sink) {
    // Cleared before the call because the sink may ask for a new lock from inside the notice,
    // which comes back through here; a flag still set would send the same notice again.
    m_textChanged = false;
    m_sink->OnLayoutChange(HOST_TS_LC_CHANGE, 0);
  }
}

int32_t CoTextStoreACP::RequestLock(uint32_t flags, int32_t* result) {
  if (!m_sink) return CTF_E_UNEXPECTED;
  if (!result) return CTF_E_INVALIDARG;
  // A request made inside a grant cannot be served at once. A synchronous one is told so through
  // the result while the call itself succeeds. An upgrade from read to read-write is queued for
  // Release(bool). Anything else fails.
  if (Locked()) {
    if (flags & HOST_TS_LF_SYNC) {
      *result = CTF_TS_E_SYNCHRONOUS;
      return CTF_S_OK;
    }
    if ((m_lock & HOST_TS_LF_READWRITE) == HOST_TS_LF_READ &&
        (flags & HOST_TS_LF_READWRITE) == HOST_TS_LF_READWRITE) {
      m_queuedReadWrite = true;
      *result = CTF_TS_S_ASYNC;
      return CTF_S_OK;
    }
    return CTF_E_FAIL;
  }
  Grant(flags, result);
  return CTF_S_OK;
}

int32_t CoTextStoreACP::GetStatus(uint32_t* dynamicFlags, uint32_t* staticFlags) const {
  *dynamicFlags = 0;
  *staticFlags = CTF_SS_REGIONS;
  return CTF_S_OK;
}

// The whole range can be replaced, so it comes back unchanged; the length of the text to insert
// plays no part.
int32_t CoTextStoreACP::QueryInsert(int32_t start, int32_t end, uint32_t, int32_t* outStart,
                                    int32_t* outEnd) const {
  if (start < 0 || end < start || end > Length()) return CTF_E_INVALIDARG;
  *outStart = start;
  *outEnd = end;
  return CTF_S_OK;
}

int32_t CoTextStoreACP::GetSelection(uint32_t index, uint32_t count, HostTsSelection* out, uint32_t* fetched) {
  if (!ReadLocked()) return CTF_TS_E_NOLOCK;
  if (index != CTF_DEFAULT_SELECTION && index > 1) return CTF_E_INVALIDARG;
  *fetched = 0;
  if (!count || !out) return CTF_S_OK;
  // An interim selection has no active end. Otherwise the caret decides, and an empty selection
  // with the caret on it reports the start.
  uint32_t active = m_interim ? HOST_TS_AE_NONE : m_caret == m_selStart ? HOST_TS_AE_START : HOST_TS_AE_END;
  out[0] = {m_selStart, m_selEnd, active, m_interim};
  *fetched = 1;
  return CTF_S_OK;
}

int32_t CoTextStoreACP::SetSelection(uint32_t count, const HostTsSelection* sel) {
  if (count > 1 || (count && !sel)) return CTF_E_INVALIDARG;
  if (!Locked()) return CTF_TS_E_NOLOCK;
  if (!count) return CTF_S_OK;
  // Positions are pulled into the text, and the end never falls before the start: with a length of
  // 5, 3..9 becomes 3..5 and 4..2 becomes 4..4. InsertTextAtSelection erases by these values
  // without checking them again.
  int32_t start = std::clamp(sel->start, 0, Length());
  int32_t end = std::clamp(sel->end, start, Length());
  m_selStart = start;
  m_selEnd = end;
  m_interim = sel->interim;
  m_caret = sel->activeEnd == HOST_TS_AE_START && !m_interim ? start : end;
  // During a composition no record is posted here; the selection then travels in the block that
  // OnEndEdit posts.
  if (!m_composing) {
    auto* rec = static_cast<OsInputRecord*>(MEMALLOC(sizeof(OsInputRecord), MEM_FLAG_ZERO));
    *rec = {11, m_caret, start, end, 0, nullptr};
    ImePost(m_win, 0x8004, 0, reinterpret_cast<intptr_t>(rec));
  }
  return CTF_S_OK;
}

// Copies up to size units without a terminator and reports where to go on. For "hello" with start
// 1 and end -1, a size of 2 copies "el" and gives count 2 and next 3; a size of 0 copies nothing
// and gives count 4 and next 5.
int32_t CoTextStoreACP::GetText(int32_t start, int32_t end, char16_t* out, uint32_t size, uint32_t* count,
                                int32_t* next) {
  if (!ReadLocked()) return CTF_TS_E_NOLOCK;
  if (start < 0 || start > Length()) return CTF_TS_E_INVALIDPOS;
  if (end == -1 || end > Length()) end = Length();
  if (end < start) end = start;
  uint32_t whole = static_cast<uint32_t>(end - start);
  uint32_t n = out ? std::min(whole, size) : 0;
  if (n) std::memcpy(out, m_text.data() + start, n * 2);
  // A size of 0 asks for the count of the whole range.
  if (count) *count = size ? n : whole;
  if (next) *next = start + static_cast<int32_t>(size ? n : whole);
  return CTF_S_OK;
}

int32_t CoTextStoreACP::InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count,
                                              int32_t* start, int32_t* end, HostTsChange* change) {
  bool noQuery = flags & HOST_TS_IAS_NOQUERY, queryOnly = flags & HOST_TS_IAS_QUERYONLY;
  if ((noQuery && queryOnly) || (noQuery && !text)) return CTF_E_INVALIDARG;
  // A query needs a lock of either kind and only reports the present selection; text and change
  // are left untouched.
  if (queryOnly) {
    if (!Locked()) return CTF_TS_E_NOLOCK;
    if (start) *start = m_selStart;
    if (end) *end = m_selEnd;
    return CTF_S_OK;
  }
  if ((m_lock & HOST_TS_LF_READWRITE) != HOST_TS_LF_READWRITE) return CTF_TS_E_NOLOCK;
  if (!text) count = 0;
  // Kept before the edit because the change record needs the old end. With "hello", selection 1..3
  // and "XYZ" inserted, the text becomes "hXYZlo", the selection 1..4 and the change {1, 3, 4}.
  int32_t oldEnd = m_selEnd;
  m_text.erase(m_text.begin() + m_selStart, m_text.begin() + m_selEnd);
  m_text.insert(m_text.begin() + m_selStart, text, text + count);
  m_selEnd = m_selStart + static_cast<int32_t>(count);
  // The sink cannot be told while it holds the lock, so the notice waits for Release(bool).
  m_textChanged = true;
  if (!noQuery) {
    if (start) *start = m_selStart;
    if (end) *end = m_selEnd;
  }
  if (change) *change = {m_selStart, oldEnd, m_selEnd};
  return CTF_S_OK;
}

// Replaces a range by making it the selection and inserting there, so afterwards the new text is
// what is selected. The read-write lock is checked by the insertion.
int32_t CoTextStoreACP::SetText(int32_t start, int32_t end, const char16_t* text, uint32_t count,
                                HostTsChange* change) {
  m_selStart = std::clamp(start, 0, Length());
  m_selEnd = std::clamp(end, m_selStart, Length());
  // An empty replacement deletes the range rather than failing as "no text".
  return InsertTextAtSelection(HOST_TS_IAS_NOQUERY, text ? text : u"", text ? count : 0, nullptr, nullptr,
                               change);
}

// Takes the same range rules as GetText. The copy leaves out the store's terminator, since the
// data object adds its own, and the caller owns the object's single reference.
int32_t CoTextStoreACP::GetFormattedText(int32_t start, int32_t end, CtfDataObject** out) {
  *out = nullptr;
  if (!ReadLocked()) return CTF_TS_E_NOLOCK;
  if (start < 0 || start > Length()) return CTF_TS_E_INVALIDPOS;
  if (end == -1 || end > Length()) end = Length();
  end = std::max(end, start);
  *out = new CtfDataObject(std::vector<char16_t>(m_text.begin() + start, m_text.begin() + end));
  return CTF_S_OK;
}

// Marks the requested attributes for the next RetrieveRequestedAttrs and resets their values to
// the defaults. Identifiers the store doesn't know are passed over without an error.
void CoTextStoreACP::MarkAttrs(uint32_t count, const CtfGuid* ids, uint32_t flags) {
  for (uint32_t i = 0; i < count; i++) {
    for (Attr& a : m_attrs) {
      if (!(a.id == ids[i])) continue;
      a.state = flags & CTF_ATTR_FIND_WANT_VALUE ? 5 : 1;
      a.value = a.defaultValue;
    }
  }
}

int32_t CoTextStoreACP::RequestSupportedAttrs(uint32_t flags, uint32_t count, const CtfGuid* ids) {
  if (count && !ids) return CTF_E_INVALIDARG;
  MarkAttrs(count, ids, flags);
  return CTF_S_OK;
}

// Attributes are the same over the whole text, so the position is only checked; the end of the
// text counts as valid.
int32_t CoTextStoreACP::RequestAttrsAtPosition(int32_t position, uint32_t count, const CtfGuid* ids,
                                               uint32_t flags) {
  if (position < 0 || position > Length()) return CTF_TS_E_INVALIDPOS;
  return RequestSupportedAttrs(flags, count, ids);
}

int32_t CoTextStoreACP::RetrieveRequestedAttrs(uint32_t count, CtfAttrValue* out, uint32_t* fetched) {
  uint32_t n = 0;
  for (Attr& a : m_attrs) {
    if (!a.state || n >= count) continue;
    out[n++] = {a.id, 0, a.state == 1 ? a.defaultValue : a.value};
    // Each request is answered once. With all three requested and room for two, this call returns
    // two and the next call the third.
    a.state = 0;
  }
  *fetched = n;
  return CTF_S_OK;
}

int32_t CoTextStoreACP::GetEndACP(int32_t* end) const {
  if (!Locked()) return CTF_TS_E_NOLOCK;
  *end = Length();
  return CTF_S_OK;
}

// The range is ignored: the answer is the rectangle given to EditSetRect, moved from client to
// screen coordinates. With the client area at (100, 50), 10, 20, 110, 40 becomes 110, 70, 210, 90.
// It counts as clipped when any edge lies outside the client area.
int32_t CoTextStoreACP::GetTextExt(uint32_t view, int32_t, int32_t, HostWinRect* rect, bool* clipped) const {
  if (view != 0) return CTF_E_INVALIDARG;
  if (!m_win) return CTF_TS_E_NOLAYOUT;
  if (!ReadLocked()) return CTF_TS_E_NOLOCK;
  HostWinRect client = ClientOnScreen(m_win);
  int32_t x = client.left, y = client.top;
  *rect = {m_rect.left + x, m_rect.top + y, m_rect.right + x, m_rect.bottom + y};
  *clipped = rect->left < client.left || rect->top < client.top || rect->right > client.right ||
             rect->bottom > client.bottom;
  return CTF_S_OK;
}

int32_t CoTextStoreACP::GetScreenExt(uint32_t view, HostWinRect* rect) const {
  if (view != 0) return CTF_E_INVALIDARG;
  *rect = ClientOnScreen(m_win);
  return CTF_S_OK;
}

int32_t CoTextStoreACP::GetWnd(uint32_t view, HWin* win) const {
  if (view != 0) return CTF_E_INVALIDARG;
  *win = m_win;
  return CTF_S_OK;
}

int32_t CoTextStoreACP::OnStartComposition(bool* ok) {
  m_composing = true;
  // Marks left in m_display by an earlier composition stay out of the block until OnEndEdit sets
  // new ones.
  m_attrsPresent = false;
  m_caret = 0;
  if (ok) *ok = true;
  return CTF_S_OK;
}

int32_t CoTextStoreACP::OnUpdateComposition(int32_t oldStart, int32_t oldEnd, int32_t newStart, int32_t newEnd) {
  // The positions are the text service's: one past the text would leave a
  // selection end that the next insertion erases beyond the text.
  if (newStart > oldStart && newEnd < oldEnd) m_selEnd = std::max(m_selEnd, std::min(newStart, Length()));
  // The start is limited first because the end is limited against it: in a text of 4, 2..9 becomes
  // 2..4.
  newStart = std::clamp(newStart, 0, Length());
  newEnd = std::clamp(newEnd, newStart, Length());
  // The copy is cut to 255 units so that m_comp keeps a place for its terminator; m_compEnd still
  // marks the full range.
  uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(newEnd - newStart), CTF_COMPOSITION_MAX);
  if (n == m_compLength && std::equal(m_comp, m_comp + n, m_text.begin() + newStart)) return CTF_S_OK;
  std::copy(m_text.begin() + newStart, m_text.begin() + newStart + n, m_comp);
  m_comp[n] = 0;
  m_compLength = n;
  m_compStart = newStart;
  m_compEnd = newEnd;
  return CTF_S_OK;
}

int32_t CoTextStoreACP::OnEndComposition(int32_t, int32_t end) {
  // Both assignments belong to the condition. Where there was composition text, selection and
  // caret fall back to its start; an empty composition leaves them alone.
  if (m_compLength) m_selEnd = m_selStart, m_caret = m_selStart;
  m_composing = false;
  m_compLength = 0;
  m_comp[0] = 0;
  m_compStart = m_compEnd = std::clamp(end, 0, Length());
  return CTF_S_OK;
}

// The edit control replaces the whole text. A null text empties it. This edit does not set
// m_textChanged, so it causes no layout notice of its own.
void CoTextStoreACP::EditSetText(const char16_t* text, uint32_t count) {
  if (Locked()) return;
  m_lock = HOST_TS_LF_READWRITE;
  m_text.assign(text, text + (text ? count : 0));
  m_text.push_back(0);
  // The start comes first because the end is limited against it: selection 2..5 over a new text of
  // 3 becomes 2..3.
  m_selStart = std::min(m_selStart, Length());
  m_selEnd = std::clamp(m_selEnd, m_selStart, Length());
  m_caret = std::min(m_caret, Length());
  Release(true);
}

// Start and end may come in either order and beyond the text: 7 and 2 in a text of 5 give 2..5.
// Unlike SetSelection it posts no record, so the control does not hear its own change back.
void CoTextStoreACP::EditSetSelection(uint32_t caret, uint32_t start, uint32_t end) {
  if (Locked()) return;
  m_lock = HOST_TS_LF_READWRITE;
  m_caret = static_cast<int32_t>(std::min<uint32_t>(caret, uint32_t(Length())));
  m_selStart = static_cast<int32_t>(std::min({start, end, uint32_t(Length())}));
  m_selEnd = static_cast<int32_t>(std::min(std::max(start, end), uint32_t(Length())));
  Release(true);
}

void CoTextStoreACP::EditSetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Relative to the client area, as GetTextExt adds the window's origin. Nothing is sent to the
  // sink; the service sees the new place when it next asks.
  m_rect = {left, top, right, bottom};
}

void CoTextStoreACP::OnEndEdit(const HostTsPropertyRange* ranges, uint32_t count) {
  const HostTsOps* ops = HostTsBackEnd();
  for (uint32_t i = 0; i < count; i++) {
    const HostTsPropertyRange& r = ranges[i];
    if (r.type != HOST_TS_VT_I4) continue;  // empty, or another type
    uint32_t value = ops && ops->displayAttribute ? ops->displayAttribute(r.value) : 0;
    // Attributes 0 to 5 pass unchanged and everything above becomes 6, so 9 is stored as 6.
    uint8_t attr = static_cast<uint8_t>(value <= 5 ? value : 6);
    // Only the part inside the composition counts, stored from the composition's start: with a
    // composition from 4, range 3..6 fills entries 0 and 1. The bound of 256 is the size of
    // m_display.
    int32_t from = std::max(r.start, m_compStart), to = std::min(r.end, m_compEnd);
    for (int32_t c = from; c < to && c - m_compStart < 256; c++) m_display[c - m_compStart] = attr;
    m_attrsPresent = true;
  }
  uint32_t size = 0;
  uint8_t* block = Snapshot(&size);
  // Posted even when no range carried an attribute, since text or selection may have changed. The
  // block goes along with the message.
  ImePost(m_win, 0x8005, 0, reinterpret_cast<intptr_t>(block));
}

uint8_t* CoTextStoreACP::Snapshot(uint32_t* size) const {
  // At most 256 units are looked at, so even a new run at every unit fits.
  ImeRun runs[256];
  uint32_t runCount = 0;
  if (m_attrsPresent) {
    int32_t end = std::min(m_compEnd, m_compStart + 256);
    for (int32_t c = m_compStart; c < end; c++) {
      uint8_t a = m_display[c - m_compStart];
      // Neighbours with equal attributes share a run, in text positions with an exclusive end:
      // attributes 1, 1, 2 from position 4 give {4, 6, 1} and {6, 7, 2}.
      if (runCount && runs[runCount - 1].attribute == a && runs[runCount - 1].end == uint32_t(c)) {
        runs[runCount - 1].end++;
      } else {
        runs[runCount++] = {uint32_t(c), uint32_t(c + 1), a};
      }
    }
  }
  // The block is a header of eight 32-bit values, the text with its terminator, then 12 bytes a
  // run. "ab" with one run takes 32 + 6 + 12 = 50 bytes. The header carries both byte counts so a
  // reader can find the parts.
  uint32_t textBytes = static_cast<uint32_t>(m_text.size() * 2), runBytes = runCount * 12;
  *size = 32 + textBytes + runBytes;
  auto* b = static_cast<uint8_t*>(MEMALLOC(*size, MEM_FLAG_ZERO));
  uint32_t head[8] = {uint32_t(m_selStart), uint32_t(m_selEnd), uint32_t(m_caret), m_composing,
                      m_interim, runCount, textBytes, runBytes};
  std::memcpy(b, head, 32);
  std::memcpy(b + 32, m_text.data(), textBytes);
  std::memcpy(b + 32 + textBytes, runs, runBytes);
  return b;
}

// ---- The module -----------------------------------------------------------------------

namespace {

// The state of one start-up, reset as a whole by assigning a fresh value in CtfStartup and
// CtfShutdown. A new field therefore needs a default that suits a module not running.
struct CtfModule {
  bool available = false, shutDown = false, storeFocused = false;
  bool uiLess = true;
  uint32_t flagA = 1, flagB = 1;
  HWin win = 0;
  CoTextStoreACP* store = nullptr;
  uint32_t openLists = 0;
  bool listPosted = false;
  uint32_t candidateId = 0;
};
CtfModule g_ctf;
// Kept outside CtfModule so a restart doesn't forget it. -1 equals neither 0 nor 1, so the first
// report always counts as a change.
int g_fullScreen = -1;  // not yet told

// Without a back end this yields a table of null entries, so callers test just the operation they
// need.
const HostTsOps& Ts() {
  static const HostTsOps none = {};
  const HostTsOps* ops = HostTsBackEnd();
  return ops ? *ops : none;
}

// Takes the block over in either case: handed on with the message, or freed once shutdown has
// begun.
void Post(uint32_t message, void* block) {
  if (g_ctf.shutDown) {
    MemFree(block);
    return;
  }
  ImePost(g_ctf.win, message, 0, reinterpret_cast<intptr_t>(block));
}

void PostStatus(uint32_t open, uint32_t language) {
  auto* rec = static_cast<OsInputRecord*>(MEMALLOC(sizeof(OsInputRecord), MEM_FLAG_ZERO));
  *rec = {8, 1, int32_t(open), int32_t(language), 0, nullptr};
  Post(0x8004, rec);
}

uint32_t Compartment(uint32_t which) { return Ts().compartment ? Ts().compartment(which) : 0; }

class Events final : public HostTsEvents {
 public:
  // The service draws its own window unless told otherwise. Only in UI-less mode, and only for
  // candidate lists and readings the back end can describe, is that turned off so the game draws
  // them.
  void BeginUIElement(uint32_t id, bool* show) override {
    *show = true;
    HostTsElement e = {};
    if (!g_ctf.uiLess || !Ts().uiElement || !Ts().uiElement(id, &e)) return;
    if (e.kind == HOST_TS_ELEMENT_CANDIDATES) {
      *show = false;
      uint32_t language = ImeLanguageClass(Ts().language ? Ts().language() : 0);
      g_ctf.flagA = language == IME_LANG_TRADITIONAL || language == IME_LANG_JAPANESE ? 1
                    : language == IME_LANG_SIMPLIFIED                               ? !e.simplifiedSpecial
                                                                                    : 0;
      // Lists can overlap, so they are counted; candidateId follows the one begun last.
      g_ctf.openLists++;
      g_ctf.candidateId = id;
    } else if (e.kind == HOST_TS_ELEMENT_READING) {
      *show = false;
    }
  }

  void UpdateUIElement(uint32_t id) override {
    HostTsElement e = {};
    if (!g_ctf.uiLess || !Ts().uiElement || !Ts().uiElement(id, &e)) return;
    if (e.kind == HOST_TS_ELEMENT_READING) {
      uint32_t size = 0;
      Post(0x8009, ImeBuildReadingBlock(!e.vertical, e.reading, e.reading ? e.readingLength : 0, e.error, &size));
      return;
    }
    if (e.kind != HOST_TS_ELEMENT_CANDIDATES) return;
    // Must come before the page is worked out, as it sets new page starts and reads the element
    // again.
    if (e.stringsChanged) Repage(id, e);
    // Without usable page data the whole list is one page. With 20 candidates and starts 0, 9, 18,
    // page 1 covers 9 to 18; page 2 has no following start and runs from 18 to the count, 2
    // strings.
    uint32_t first = 0, next = e.count;
    if (e.pageStarts && e.currentPage < e.pageCount) {
      first = std::min(e.pageStarts[e.currentPage], e.count);
      if (e.currentPage + 1 < e.pageCount) next = std::clamp(e.pageStarts[e.currentPage + 1], first, e.count);
    }
    uint32_t strings = std::min(next - first, IME_CANDIDATE_PAGE_MAX);
    ImeCandidateInput in = {IME_LANG_OTHER, g_ctf.flagA, g_ctf.flagB, false, 0, e.count,
                            static_cast<uint32_t>(e.selection), first, strings, e.strings};
    uint8_t* block = ImeBuildCandidateBlock(in);
    // The page size in the block is overwritten with at least 9, so a last page of 2 strings still
    // reports a page of 9.
    uint32_t pageSize = std::max<uint32_t>(strings, 9);
    std::memcpy(block + 20, &pageSize, 4);
    // The first block after all lists were closed goes out under its own message, later ones as
    // updates.
    Post(g_ctf.listPosted ? 0x8007 : 0x8006, block);
    g_ctf.listPosted = true;
  }

  void EndUIElement(uint32_t id) override {
    HostTsElement e = {};
    if (!g_ctf.uiLess || !Ts().uiElement || !Ts().uiElement(id, &e)) return;
    if (e.kind == HOST_TS_ELEMENT_CANDIDATES) {
      // The zero test keeps an end without a counted beginning from wrapping the counter. With two
      // lists open, only the second end posts the close.
      if (g_ctf.openLists && --g_ctf.openLists == 0) {
        g_ctf.listPosted = false;
        Post(0x8008, nullptr);
      }
    } else if (e.kind == HOST_TS_ELEMENT_READING) {
      Post(0x800A, nullptr);
    }
  }

  void OnActivated(bool active, bool keyboard, uint32_t language, bool textService,
                   bool firstSelectionZero) override {
    if (!active || !keyboard) return;
    // A profile that is not a text service gets class 0, whatever its language.
    uint32_t cls = textService ? ImeLanguageClass(language) : 0;
    PostStatus(StatusOpen(cls, HOST_TS_COMPARTMENT_OPEN), cls);
    g_ctf.flagB = firstSelectionZero ? 0 : 1;
    if (Ts().adviseCompartments) Ts().adviseCompartments();
  }

  void OnChange(uint32_t compartment) override {
    uint32_t cls = ImeLanguageClass(Ts().language ? Ts().language() : 0);
    // For Korean only the mode compartment says anything about the status; other changes would
    // post it as closed.
    if (cls == IME_LANG_KOREAN && compartment != HOST_TS_COMPARTMENT_KOREAN_MODE) return;
    PostStatus(StatusOpen(cls, compartment), cls);
  }

  void OnEndEdit(const HostTsPropertyRange* ranges, uint32_t count) override {
    if (g_ctf.store) g_ctf.store->OnEndEdit(ranges, count);
  }

  // Korean is open only when its mode is exactly 1, and reads as closed when asked about another
  // compartment. Every other language uses the open compartment, whichever one was passed.
  static uint32_t StatusOpen(uint32_t cls, uint32_t compartment) {
    if (cls == IME_LANG_KOREAN)
      return compartment == HOST_TS_COMPARTMENT_KOREAN_MODE ? Compartment(HOST_TS_COMPARTMENT_KOREAN_MODE) == 1
                                                            : 0;
    return Compartment(HOST_TS_COMPARTMENT_OPEN) != 0;
  }

 private:
  // Pages of 9, or 10 when one of the service's own pages holds 10 or more.
  static void Repage(uint32_t id, HostTsElement& e) {
    uint32_t size = 9;
    for (uint32_t p = 0; p < e.pageCount && e.pageStarts; p++) {
      uint32_t end = p + 1 < e.pageCount ? e.pageStarts[p + 1] : e.count;
      // The first comparison matters because the values are unsigned: starts out of order would
      // wrap to a huge page. Starts 0 and 10 with 15 candidates give a first page of 10, so the
      // size becomes 10.
      if (end >= e.pageStarts[p] && end - e.pageStarts[p] >= 10) size = 10;
    }
    std::vector<uint32_t> starts;
    // 64 bits: a count within a page of the top would wrap the walk into a loop without end.
    for (uint64_t s = 0; s < e.count || starts.empty(); s += size) starts.push_back(uint32_t(s));
    // 20 candidates in pages of 9 send starts 0, 9, 18; an empty list still sends one page at 0.
    // The element is read again afterwards so the caller sees the new pages.
    if (Ts().setPageIndex) Ts().setPageIndex(id, starts.data(), static_cast<uint32_t>(starts.size()));
    if (Ts().uiElement) Ts().uiElement(id, &e);
  }
};
Events g_events;

}  // namespace

HostTsEvents* CtfEvents() { return &g_events; }
CoTextStoreACP* CtfStore() { return g_ctf.store; }

bool CtfStartup() {
  if (g_ctf.available) CtfShutdown();  // started again without a detach
  g_ctf = CtfModule();
  g_ctf.available = Ts().startup && Ts().startup(&g_events);
  return g_ctf.available;
}

bool CtfAvailable() { return g_ctf.available; }

void CtfAttach(uintptr_t win) {
  // One store per start-up: a second attach changes nothing, not even the window.
  if (!g_ctf.available || g_ctf.store) return;
  g_ctf.win = win;
  g_ctf.store = new CoTextStoreACP(win);
  // Set before activation, because from then on the service may ask the store for its attributes.
  if (Ts().nullAtom) g_ctf.store->SetNullAtom(Ts().nullAtom());
  if (Ts().activate) Ts().activate(g_ctf.store);
  if (Ts().adviseCompartments) Ts().adviseCompartments();
}

void CtfPostStatus() {
  uint32_t cls = ImeLanguageClass(Ts().language ? Ts().language() : 0);
  PostStatus(Events::StatusOpen(cls, cls == IME_LANG_KOREAN ? HOST_TS_COMPARTMENT_KOREAN_MODE
                                                            : HOST_TS_COMPARTMENT_OPEN),
             cls);
}

void CtfFocusTextStore() {
  if (!g_ctf.available) return;
  if (Ts().focus) Ts().focus(true);
  g_ctf.storeFocused = true;
  CtfPostStatus();
}

void CtfFocusEmptyDocument() {
  if (!g_ctf.available) return;
  if (Ts().focus) Ts().focus(false);
  g_ctf.storeFocused = false;
}

bool CtfStoreFocused() { return g_ctf.storeFocused; }

void CtfSetText(const char16_t* text, uint32_t count) {
  if (g_ctf.store) g_ctf.store->EditSetText(text, count);
}
void CtfSetSelection(uint32_t caret, uint32_t start, uint32_t end) {
  if (g_ctf.store) g_ctf.store->EditSetSelection(caret, start, end);
}
void CtfSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (g_ctf.store) g_ctf.store->EditSetRect(left, top, right, bottom);
}

void CtfTerminateComposition() {
  if (!g_ctf.available) return;
  // The flag is cleared first, so a selection the service sets while ending the composition is
  // already posted as a record by SetSelection.
  if (g_ctf.store) g_ctf.store->StopComposing();
  if (Ts().terminateComposition) Ts().terminateComposition();
}

void CtfSelectCandidate(uint32_t index) {
  if (g_ctf.openLists && Ts().selectCandidate) Ts().selectCandidate(g_ctf.candidateId, index);
}

void CtfCloseCandidates() {
  if (g_ctf.openLists && Ts().abortCandidates) Ts().abortCandidates(g_ctf.candidateId);
}

bool CtfFilterKey(bool down, uint32_t vk) {
  if (!g_ctf.available || !Ts().testKey || !Ts().key) return false;
  // The key itself is sent only when the test claims it; both must agree for the key to count as
  // eaten.
  return Ts().testKey(down, vk) && Ts().key(down, vk);
}

void CtfSetUiLess(bool on) {
  if (!g_ctf.available || on == g_ctf.uiLess) return;
  // Done before the mode changes: the events handlers ignore elements outside UI-less mode, so a
  // list closed by this would otherwise stay counted as open.
  CtfTerminateComposition();
  g_ctf.uiLess = on;
  if (Ts().setUiLess) Ts().setUiLess(on);
}

void CtfShutdown() {
  if (!g_ctf.available) return;
  // Set before the back end shuts down, so blocks from events raised meanwhile are freed by Post
  // and not sent.
  g_ctf.shutDown = true;
  if (Ts().shutdown) Ts().shutdown();
  // Gives up only the module's own reference; the store lives on while others hold it.
  if (g_ctf.store) g_ctf.store->Release();
  g_ctf = CtfModule();
}

void ImeSetFullScreen(int fullScreen) {
  // Any non-zero value becomes 1, so 2 after 1 is no change. The setting is remembered even when
  // the current path doesn't take it, and the same value reported later is not handed on.
  fullScreen = fullScreen != 0;
  if (fullScreen == g_fullScreen) return;
  g_fullScreen = fullScreen;
  if (ImeCurrentStatus().path == 1) CtfSetUiLess(fullScreen != 0);
}
