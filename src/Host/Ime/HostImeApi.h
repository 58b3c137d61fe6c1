#pragma once
// What the input-method layer asks of the system's input method manager and
// of the current input method's file, as one table of operations. Linux drives
// no desktop input method: the null back end (every normal run) answers a US
// English layout with nothing composed; the scripted back end lets a test set
// layouts, compositions and candidate lists. A missing operation answers 0.
#include "Base/rtl/BaseTypesApi.h"
#include "Host/Win/HostWinApi.h"

#include <functional>
#include <string>
#include <vector>

// Composition-string parts, as the input method numbers them.
constexpr uint32_t HOST_IME_COMP_ATTR = 0x10;
constexpr uint32_t HOST_IME_COMP_CLAUSE = 0x20;
constexpr uint32_t HOST_IME_COMP_STR = 0x8;
constexpr uint32_t HOST_IME_CURSOR_POS = 0x80;
constexpr uint32_t HOST_IME_RESULT_STR = 0x800;

// Notify actions and their values.
constexpr uint32_t HOST_IME_NI_CLOSE_CANDIDATE = 17;
constexpr uint32_t HOST_IME_NI_SELECT_CANDIDATE = 18;
constexpr uint32_t HOST_IME_NI_COMPOSITION_STR = 21;
constexpr uint32_t HOST_IME_NI_SET_PAGE_START = 22;
constexpr uint32_t HOST_IME_CPS_COMPLETE = 1;
constexpr uint32_t HOST_IME_CPS_CANCEL = 4;

// A candidate list as the input method answers it; the strings stay the
// back end's until its next change.
struct HostImeCandidates {
  uint32_t count;
  uint32_t selection;
  uint32_t pageStart;
  uint32_t pageSize;
  const char16_t* const* strings;  // count zero-terminated strings
};

// The file version of an input method's file.
struct HostImeVersion {
  uint32_t infoBytes;  // size of its version information
  uint32_t major, minor;
  uint32_t low;        // the version's low 32 bits
};
constexpr uint32_t HOST_IME_HAS_READING = 1;       // the reading-string entry
constexpr uint32_t HOST_IME_HAS_SHOW_READING = 2;  // the show-reading-window entry

struct HostImeOps {
  uint32_t (*keyboardLayout)();
  uintptr_t (*associate)(HWin win, uintptr_t context);  // answers the previous context
  uintptr_t (*createContext)();
  uint32_t (*destroyContext)(uintptr_t context);
  uintptr_t (*getContext)(HWin win);
  uint32_t (*openStatus)(uintptr_t context);
  uint32_t (*conversionMode)(uintptr_t context);
  // Bytes of the part (16-bit characters for strings, bytes for attributes,
  // 32-bit offsets for clauses), copied up to `capacity` bytes; the cursor
  // position part answers the position itself.
  int32_t (*compositionString)(uintptr_t context, uint32_t part, void* out, uint32_t capacity);
  uint32_t (*candidateList)(uintptr_t context, uint32_t index, HostImeCandidates* out);
  uint32_t (*virtualKey)(HWin win);
  uint32_t (*notify)(uintptr_t context, uint32_t action, uint32_t index, uint32_t value);
  uint32_t (*hideToolbar)();                 // answers the toolbar state
  uint32_t (*restoreToolbar)(uint32_t state);
  uint32_t (*disableTextFrameService)(uint32_t thread);
  // The input method's file behind a layout: its name (bytes written, 0 for a
  // layout without one) and its version information (its size in bytes, 0
  // without any).
  uint32_t (*methodFileName)(uint32_t layout, char* out, uint32_t capacity);
  uint32_t (*methodVersion)(const char* fileName, HostImeVersion* out);
  // Loads the file, unloading the one loaded before; answers which of its
  // reading entries it offers (HOST_IME_HAS_*), 0 when it does not load.
  uint32_t (*loadMethodFile)(const char* fileName);
  void (*unloadMethodFile)();
  // The file's reading entry: with a null `out` the reading's length, else the
  // characters copied (at most `capacity`), the error index and whether the
  // reading is laid out vertically.
  uint32_t (*readingString)(uintptr_t context, uint32_t capacity, char16_t* out, int32_t* error,
                            uint32_t* vertical);
  uint32_t (*showReadingWindow)(uintptr_t context, uint32_t show);
  // The context's private data as blocks: reference 0 is the private data
  // itself, any other is a 32-bit pointer word read from a block. Null (and
  // *size 0) for a reference that names no block.
  const uint8_t* (*privateData)(uintptr_t context, uint32_t reference, uint32_t* size);
};

// The back end in use (the null one until another is set); null restores it.
const HostImeOps* HostImeBackEnd();
void HostImeSetBackEnd(const HostImeOps* ops);

// ---- The scripted back end (tests) ------------------------------------------------
struct HostImeNotice {
  uint32_t action, index, value;
};
constexpr size_t HOST_IME_SCRIPT_MAX = 64;
struct HostImeScript {
  uint32_t layout = 0x04090409;
  uintptr_t windowContext = 0;   // the window's own context
  uintptr_t associated = 0;      // context associated with the window now
  uint32_t open = 0;
  uint32_t mode = 0;
  uint32_t virtualKey = 0;
  uint32_t toolbarState = 0;
  uint32_t toolbarRestored = 0;   // restore calls
  uint32_t restoredState = 0;
  uint32_t textFrameDisabled = 0;
  uint32_t contextsCreated = 0, contextsDestroyed = 0;
  std::u16string composition, result;
  uint32_t cursor = 0;
  std::string attributes;
  std::vector<uint32_t> clauses;  // offsets, the string's length last
  std::vector<std::u16string> candidates;
  uint32_t selection = 0, pageStart = 0, pageSize = 0;
  bool noCandidates = false;
  std::vector<HostImeNotice> notices;
  // The input method's file.
  std::string fileName;
  HostImeVersion version = {};
  uint32_t fileEntries = 0;  // HOST_IME_HAS_* of the file
  uint32_t filesLoaded = 0, filesUnloaded = 0;
  std::u16string reading;
  int32_t readingError = -1;
  uint32_t readingVertical = 0;
  std::vector<uint32_t> readingShown;  // every show-reading-window call's argument
  // Private data: block 0 is the context's, block n > 0 is named by the
  // pointer word n.
  std::vector<std::vector<uint8_t>> privateBlocks;
  HWin window = 0;  // the window a context was last associated with
};
// Posts a message to the window the script's context belongs to, as the input
// method does once it has changed its state.
void HostImeScriptPost(const HostImeScript* script, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Installs the scripted back end over `script` (null: the null back end).
void HostImeUseScript(HostImeScript* script);

// ---- Text services ----------------------------------------------------------------
// What the game's text store asks of a text-services framework, in its own
// words. The null back end offers none (text services not available, so the
// input method manager's path is used); the scripted one is a fake text
// service that tests drive.

// A selection as the store reports it.
constexpr uint32_t HOST_TS_AE_NONE = 0, HOST_TS_AE_START = 1, HOST_TS_AE_END = 2;
struct HostTsSelection {
  int32_t start, end;
  uint32_t activeEnd;
  bool interim;
};
struct HostTsChange {
  int32_t start, oldEnd, newEnd;
};
constexpr uint32_t HOST_TS_LF_SYNC = 1, HOST_TS_LF_READ = 2, HOST_TS_LF_READWRITE = 6;
constexpr uint32_t HOST_TS_IAS_NOQUERY = 1, HOST_TS_IAS_QUERYONLY = 2;
constexpr uint32_t HOST_TS_LC_CHANGE = 2;

// The text service's side of the store: called while it holds a lock.
class HostTsSink {
 public:
  virtual int32_t OnLockGranted(uint32_t flags) = 0;
  virtual void OnLayoutChange(uint32_t change, uint32_t view) = 0;

 protected:
  ~HostTsSink() = default;
};

// The store's methods a text service calls (results as the store numbers them).
class HostTsStore {
 public:
  virtual int32_t AdviseSink(HostTsSink* sink, uint32_t mask) = 0;
  virtual int32_t UnadviseSink(HostTsSink* sink) = 0;
  virtual int32_t RequestLock(uint32_t flags, int32_t* result) = 0;
  virtual int32_t GetSelection(uint32_t index, uint32_t count, HostTsSelection* out, uint32_t* fetched) = 0;
  virtual int32_t SetSelection(uint32_t count, const HostTsSelection* selection) = 0;
  virtual int32_t GetText(int32_t start, int32_t end, char16_t* out, uint32_t size, uint32_t* count,
                          int32_t* next) = 0;
  virtual int32_t InsertTextAtSelection(uint32_t flags, const char16_t* text, uint32_t count, int32_t* start,
                                        int32_t* end, HostTsChange* change) = 0;
  // The composition owner.
  virtual int32_t OnStartComposition(bool* ok) = 0;
  virtual int32_t OnUpdateComposition(int32_t oldStart, int32_t oldEnd, int32_t newStart, int32_t newEnd) = 0;
  virtual int32_t OnEndComposition(int32_t start, int32_t end) = 0;

 protected:
  ~HostTsStore() = default;
};

// A display-attribute property range the service changed.
constexpr uint32_t HOST_TS_VT_EMPTY = 0, HOST_TS_VT_I4 = 3, HOST_TS_VT_BOOL = 11;
struct HostTsPropertyRange {
  int32_t start, end;
  uint32_t type;   // HOST_TS_VT_*
  int32_t value;   // for HOST_TS_VT_I4 an attribute atom
};

// The UI elements a service shows.
constexpr uint32_t HOST_TS_ELEMENT_CANDIDATES = 1, HOST_TS_ELEMENT_READING = 2;
struct HostTsElement {
  uint32_t kind;                 // HOST_TS_ELEMENT_*, 0 for none
  bool simplifiedSpecial;        // the one Simplified Chinese list laid out side by side
  bool stringsChanged;
  uint32_t count;
  int32_t selection;             // -1 when unavailable
  const uint32_t* pageStarts;    // the service's pages
  uint32_t pageCount, currentPage;
  const char16_t* const* strings;
  // A reading element.
  const char16_t* reading;
  uint32_t readingLength;
  int32_t error;
  bool vertical;
};

// The events a service sends the module: UI elements, profile activations,
// compartment changes and the end of an edit.
constexpr uint32_t HOST_TS_COMPARTMENT_OPEN = 1, HOST_TS_COMPARTMENT_KOREAN_MODE = 2;
class HostTsEvents {
 public:
  virtual void BeginUIElement(uint32_t id, bool* show) = 0;
  virtual void UpdateUIElement(uint32_t id) = 0;
  virtual void EndUIElement(uint32_t id) = 0;
  virtual void OnActivated(bool active, bool keyboard, uint32_t language, bool textService,
                           bool firstSelectionZero) = 0;
  virtual void OnChange(uint32_t compartment) = 0;
  virtual void OnEndEdit(const HostTsPropertyRange* ranges, uint32_t count) = 0;

 protected:
  ~HostTsEvents() = default;
};

struct HostTsOps {
  // Start-up and shut-down of the framework; start-up false: not available.
  bool (*startup)(HostTsEvents* events);
  void (*shutdown)();
  // Activates for a window's store in UI-less mode; answers the client id.
  uint32_t (*activate)(HostTsStore* store);
  // Focus: the store's document (true) or the empty one.
  void (*focus)(bool store);
  void (*terminateComposition)();
  // Key tests and keys (down or up): eaten.
  bool (*testKey)(bool down, uint32_t vk);
  bool (*key)(bool down, uint32_t vk);
  bool (*uiElement)(uint32_t id, HostTsElement* out);
  void (*setPageIndex)(uint32_t id, const uint32_t* starts, uint32_t count);
  void (*selectCandidate)(uint32_t id, uint32_t index);
  void (*abortCandidates)(uint32_t id);
  uint32_t (*compartment)(uint32_t which);
  uint32_t (*language)();             // the current language id
  uint32_t (*displayAttribute)(int32_t atom);
  int32_t (*nullAtom)();
  void (*setUiLess)(bool on);
  void (*adviseCompartments)();
};
// The text service in use (null: none, the null back end's answer).
const HostTsOps* HostTsBackEnd();
void HostTsSetBackEnd(const HostTsOps* ops);

// ---- The fake text service (tests) ------------------------------------------------
struct HostTsScript : HostTsSink {
  // What the store and the module asked.
  HostTsStore* store = nullptr;
  HostTsEvents* events = nullptr;
  bool started = false, focusedStore = false;
  uint32_t focusCalls = 0, terminated = 0, compartmentsAdvised = 0;
  std::vector<bool> uiLessChanges;
  std::vector<uint32_t> pageIndex;  // the last pages set
  std::vector<std::pair<uint32_t, uint32_t>> selected;
  std::vector<uint32_t> aborted;
  std::vector<uint32_t> layoutChanges;
  uint32_t locksGranted = 0;
  // What it answers.
  bool available = true;
  uint32_t languageId = 0x0804;
  uint32_t openValue = 0, koreanMode = 0;
  uint32_t eatKeys = 0;  // virtual key eaten (0: none)
  std::vector<uint32_t> attributes;  // display attribute by atom
  HostTsElement element = {};         // the element every id names
  std::vector<std::u16string> candidates;
  std::vector<const char16_t*> candidatePtrs;
  std::vector<uint32_t> servicePages;
  // Run inside the next lock granted (then cleared).
  std::function<void(HostTsStore*)> inLock;

  int32_t OnLockGranted(uint32_t flags) override;
  void OnLayoutChange(uint32_t change, uint32_t view) override;
  // Fills `element` as a candidate list of the strings.
  void SetCandidates(std::vector<std::u16string> strings, std::vector<uint32_t> pages, uint32_t current,
                     int32_t selection);
};
void HostTsUseScript(HostTsScript* script);
