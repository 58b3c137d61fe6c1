#pragma once
// The text-services path of the input-method layer: the game's own text
// store that a text service edits in UI-less mode, and the module that
// reports what the service does as the layer's blocks.
#include "Engine/Frame/CtfApi.h"
#include "Host/Ime/HostImeApi.h"
#include "Host/Win/HostWinApi.h"

#include <vector>

// Result codes of the store and its data object.
constexpr int32_t CTF_S_OK = 0;
constexpr int32_t CTF_S_FALSE = 1;
constexpr int32_t CTF_TS_S_ASYNC = 0x00040300;
constexpr int32_t CTF_TS_E_SYNCHRONOUS = int32_t(0x80040300u);
constexpr int32_t CTF_TS_E_INVALIDPOS = int32_t(0x80040200u);
constexpr int32_t CTF_TS_E_NOLOCK = int32_t(0x80040201u);
constexpr int32_t CTF_TS_E_NOLAYOUT = int32_t(0x80040206u);
constexpr int32_t CTF_E_NOTIMPL = int32_t(0x80004001u);
constexpr int32_t CTF_E_FAIL = int32_t(0x80004005u);
constexpr int32_t CTF_E_UNEXPECTED = int32_t(0x8000FFFFu);
constexpr int32_t CTF_E_INVALIDARG = int32_t(0x80070057u);
constexpr int32_t CTF_E_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr int32_t CTF_CONNECT_E_NOCONNECTION = int32_t(0x80040200u);
constexpr int32_t CTF_CONNECT_E_ADVISELIMIT = int32_t(0x80040201u);
constexpr int32_t CTF_DV_E_FORMATETC = int32_t(0x80040064u);
constexpr int32_t CTF_DV_E_TYMED = int32_t(0x80040069u);
constexpr int32_t CTF_DV_E_DVASPECT = int32_t(0x8004006Bu);
constexpr int32_t CTF_STG_E_MEDIUMFULL = int32_t(0x80030070u);
constexpr int32_t CTF_DATA_S_SAMEFORMATETC = 0x00040130;

constexpr uint32_t CTF_DEFAULT_SELECTION = 0xFFFFFFFFu;
constexpr uint32_t CTF_SS_REGIONS = 2;
constexpr uint32_t CTF_ATTR_FIND_WANT_VALUE = 4;
constexpr uint32_t CTF_COMPOSITION_MAX = 255;

// A 16-byte identifier.
struct CtfGuid {
  uint8_t bytes[16];
  bool operator==(const CtfGuid&) const = default;
};
// The three attributes the store supports.
extern const CtfGuid kCtfAttrInputScope, kCtfAttrFont, kCtfAttrVertical;

struct CtfValue {
  uint32_t type;  // HOST_TS_VT_*
  int32_t value;
};
struct CtfAttrValue {
  CtfGuid id;
  uint32_t overlap;
  CtfValue value;
};

// The data object of a formatted text: one owned text offered as Unicode text.
constexpr uint32_t CTF_CF_UNICODETEXT = 13, CTF_DVASPECT_CONTENT = 1, CTF_TYMED_HGLOBAL = 1;
struct CtfFormat {
  uint32_t format, aspect;
  int32_t index;
  uint32_t medium;
};
class CtfDataObject {
 public:
  explicit CtfDataObject(std::vector<char16_t> text) : m_text(std::move(text)) { m_text.push_back(0); }
  uint32_t AddRef() { return ++m_refs; }
  uint32_t Release();
  // A new block with the text and its terminator (the caller frees it with MemFree).
  int32_t GetData(const CtfFormat& format, char16_t** block, uint32_t* bytes);
  int32_t GetDataHere(const CtfFormat& format, char16_t* block, uint32_t bytes);
  int32_t QueryGetData(const CtfFormat& format) const;
  int32_t GetCanonicalFormatEtc(const CtfFormat& in, CtfFormat* out) const;
  int32_t SetData(const CtfFormat&, const char16_t*, uint32_t) { return CTF_E_NOTIMPL; }
  int32_t EnumFormatEtc() { return CTF_E_NOTIMPL; }

 private:
  uint32_t m_refs = 1;
  std::vector<char16_t> m_text;  // with its terminator
};

class CoTextStoreACP final : public HostTsStore {
 public:
  explicit CoTextStoreACP(HWin win);
  uint32_t AddRef() { return ++m_refs; }
  uint32_t Release();

  int32_t AdviseSink(HostTsSink* sink, uint32_t mask) override;
  int32_t UnadviseSink(HostTsSink* sink) override;
  int32_t RequestLock(uint32_t flags, int32_t* result) override;
  int32_t GetStatus(uint32_t* dynamicFlags, uint32_t* staticFlags) const;
  int32_t QueryInsert(int32_t start, int32_t end, uint32_t count, int32_t* outStart, int32_t* outEnd) const;
  int32_t GetSelection(uint32_t index, uint32_t count, HostTsSelection* out, uint32_t* fetched) override;
  int32_t SetSelection(uint32_t count, const HostTsSelection* selection) override;
  int32_t GetText(int32_t start, int32_t end, char16_t* out, uint32_t size, uint32_t* count,
                  int32_t* next) override;
  int32_t SetText(int32_t start, int32_t end, const char16_t* text, uint32_t count, HostTsChange* change);
  int32_t GetFormattedText(int32_t start, int32_t end, CtfDataObject** out);
  int32_t GetEmbedded() { return CTF_E_NOTIMPL; }
  int32_t QueryInsertEmbedded(bool* insertable) { *insertable = false; return CTF_S_OK; }
  int32_t InsertEmbedded() { return CTF_E_NOTIMPL; }
  int32_t InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count, int32_t* start,
                                int32_t* end, HostTsChange* change) override;
  int32_t InsertEmbeddedAtSelection() { return CTF_E_NOTIMPL; }
  int32_t RequestSupportedAttrs(uint32_t flags, uint32_t count, const CtfGuid* ids);
  int32_t RequestAttrsAtPosition(int32_t position, uint32_t count, const CtfGuid* ids, uint32_t flags);
  int32_t RequestAttrsTransitioningAtPosition() { return CTF_E_NOTIMPL; }
  int32_t FindNextAttrTransition() { return CTF_E_NOTIMPL; }
  int32_t RetrieveRequestedAttrs(uint32_t count, CtfAttrValue* out, uint32_t* fetched);
  int32_t GetEndACP(int32_t* end) const;
  int32_t GetActiveView(uint32_t* view) const { *view = 0; return CTF_S_OK; }
  int32_t GetACPFromPoint() { return CTF_E_NOTIMPL; }
  int32_t GetTextExt(uint32_t view, int32_t start, int32_t end, HostWinRect* rect, bool* clipped) const;
  int32_t GetScreenExt(uint32_t view, HostWinRect* rect) const;
  int32_t GetWnd(uint32_t view, HWin* win) const;

  int32_t OnStartComposition(bool* ok) override;
  int32_t OnUpdateComposition(int32_t oldStart, int32_t oldEnd, int32_t newStart, int32_t newEnd) override;
  int32_t OnEndComposition(int32_t start, int32_t end) override;

  // The edit control's side: each under a read-write lock of its own,
  // nothing while another lock is held.
  void EditSetText(const char16_t* text, uint32_t count);
  void EditSetSelection(uint32_t caret, uint32_t start, uint32_t end);
  void EditSetRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The display attributes of changed ranges, then the composition block.
  void OnEndEdit(const HostTsPropertyRange* ranges, uint32_t count);
  // The composition block of the store (selection header, text, runs).
  uint8_t* Snapshot(uint32_t* size) const;

  bool Composing() const { return m_composing; }
  void StopComposing() { m_composing = false; }
  int32_t Length() const { return static_cast<int32_t>(m_text.size()) - 1; }
  const std::vector<char16_t>& Text() const { return m_text; }  // with its terminator
  HostTsSelection Selection() const { return {m_selStart, m_selEnd, 0, m_interim}; }
  int32_t Caret() const { return m_caret; }
  // The input-scope attribute's value: the framework's atom for the null identifier.
  void SetNullAtom(int32_t atom);

 private:
  ~CoTextStoreACP() = default;
  struct Attr {
    uint32_t state;  // 0 none, 1 requested with its default, 5 without value
    CtfGuid id;
    CtfValue value, defaultValue;
  };
  bool Locked() const { return m_lock != 0; }
  bool ReadLocked() const { return (m_lock & HOST_TS_LF_READ) != 0; }
  void Grant(uint32_t flags, int32_t* result);
  void Release(bool ownEdit);
  void MarkAttrs(uint32_t count, const CtfGuid* ids, uint32_t flags);

  uint32_t m_refs = 1;
  HWin m_win;
  HostTsSink* m_sink = nullptr;
  uint32_t m_mask = 0;
  uint32_t m_lock = 0;
  bool m_queuedReadWrite = false, m_textChanged = false;
  Attr m_attrs[3];
  bool m_composing = false;
  char16_t m_comp[CTF_COMPOSITION_MAX + 1] = {};
  uint32_t m_compLength = 0;
  int32_t m_compStart = 0, m_compEnd = 0;
  uint8_t m_display[256] = {};
  bool m_attrsPresent = false;
  std::vector<char16_t> m_text;  // with its terminator
  int32_t m_selStart = 0, m_selEnd = 0, m_caret = 0;
  bool m_interim = false;
  HostWinRect m_rect = {};
};

// The module's events (UI elements, profiles, compartments, the end of edits).
HostTsEvents* CtfEvents();
CoTextStoreACP* CtfStore();
// Posts through the input-method layer's post hook.
void ImePost(uintptr_t win, uint32_t message, uintptr_t wParam, intptr_t lParam);
