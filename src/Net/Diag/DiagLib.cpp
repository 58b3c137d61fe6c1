// The diagnostic's window and its run: the window's template, the window on
// the download layer's dialog, the worker thread and the log file.
#include "Archive/DnDlgApi.h"
#include "Base/rtl/AppApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/StrApi.h"
#include "Host/Shell/HostShellApi.h"
#include "Main/EdApi.h"
#include "Main/ExeStartupApi.h"
#include "Net/Diag/NetDiagInternal.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsPathApi.h"
#include "Platform/Os/OsWindowApi.h"

#include <cstdio>
#include <cstring>
#include <string>

// ---- The window -------------------------------------------------------------------

class CNetDiagDlg : public CDnDlg {
 public:
  ~CNetDiagDlg() override { NetDiagStop(); }  // before the mailbox goes
  void OnCommand(uint32_t id) override { NetDiagDlgCommand(this, id); }
  void OnCloseRequest() override { NetDiagDlgCommand(this, NET_DIAG_ID_CLOSE); }

  NetDiagMailbox mailbox;
  uint32_t buttonState = NET_DIAG_BUTTON_CANCEL;
  bool ended = false;
  int result = 0;
};

namespace {

// ---- Template ----------------------------------------------------------------------

constexpr uint32_t kDialogStyle = 0x90C80AC8;  // pop-up, visible, caption, system menu, font, modal, centred
constexpr uint32_t kButtonStyle = 0x50010001;  // child, visible, tab stop, default push button
constexpr uint32_t kStaticStyle = 0x50000000;  // child, visible
constexpr uint16_t kButtonAtom = 0x80;
constexpr uint16_t kStaticAtom = 0x82;
constexpr uint16_t kPointSize = 11;
constexpr char16_t kFontName[] = u"MS Sans Serif";
// The button, then a label and a status text for each step. NetDiagReadTemplate reads exactly this
// many items, so it must match the WriteItem calls in NetDiagBuildTemplate.
constexpr uint32_t kItems = 1 + 2 * NET_DIAG_STEPS;

// Writes numbers low byte first whatever the host's order: U16(0x1234) puts 0x34 and then 0x12
// into the buffer. The caller owns the buffer.
class TemplateWriter {
 public:
  TemplateWriter(uint8_t* buffer, uint32_t size) : m_buffer(buffer), m_size(size) {}
  void U8(uint32_t v) { Put(&v, 1); }
  void U16(uint32_t v) {
    uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Put(b, 2);
  }
  void U32(uint32_t v) {
    uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Put(b, 4);
  }
  void Text(const char16_t* text) {
    // The zero is written before the loop tests for it, so an empty text still takes two bytes.
    do U16(*text); while (*text++);
  }
  void AlignTo4() {
    while (m_at & 3) U8(0);
  }
  uint32_t Size() const { return m_at; }

 private:
  void Put(const void* bytes, uint32_t n) {
    EDASSERTMSG(n <= m_size - m_at, "NetDiagBuildTemplate: the template passes its buffer");
    memcpy(m_buffer + m_at, bytes, n);
    m_at += n;
  }
  uint8_t* m_buffer;
  uint32_t m_size;
  uint32_t m_at = 0;
};

void WriteItem(TemplateWriter* w, uint32_t style, int x, int y, int cx, int cy, uint32_t id,
               uint16_t atom) {
  w->AlignTo4();
  w->U32(0);  // help id
  w->U32(0);  // extended style
  w->U32(style);
  w->U16(uint16_t(x));
  w->U16(uint16_t(y));
  w->U16(uint16_t(cx));
  w->U16(uint16_t(cy));
  w->U32(id);
  // This mark says that the class is given as the atom that follows and not as a text;
  // ReadNameOrAtom looks for it.
  w->U16(0xFFFF);
  w->U16(atom);
  w->U16(0);  // empty text
  w->U16(0);  // no creation data
}

bool ReadText(ByteReader* r, std::vector<char16_t>* out) {
  for (;;) {
    uint32_t c;
    if (!r->U16(&c)) return false;
    if (!c) return true;
    if (out) out->push_back(char16_t(c));
  }
}

// A class or menu field: 0, 0xFFFF and an atom, or a text.
bool ReadNameOrAtom(ByteReader* r, uint16_t* atom) {
  uint32_t first;
  if (!r->Peek(2)) return false;
  // Only peeked at, because a word other than 0xFFFF is already the text's first character, or its
  // ending zero, and ReadText must see it.
  first = ByteGetU16(r->Peek(2));
  if (first == 0xFFFF) {
    uint32_t value;
    r->Take(2);
    if (!r->U16(&value)) return false;
    *atom = uint16_t(value);
    return true;
  }
  *atom = 0;
  return ReadText(r, nullptr);
}

// Aligns to the template's start and not to the address in memory, as TemplateWriter does: at
// offset 30 it skips 2 bytes, at offset 32 none.
bool Align4(ByteReader* r, const uint8_t* base) {
  size_t at = size_t(r->pos - base);
  size_t pad = (4 - (at & 3)) & 3;
  return pad == 0 || r->Take(pad) != nullptr;
}

// ---- Window ------------------------------------------------------------------------

// Dialog units to pixels by the download dialog's normal font (about 8
// pixels a character, lines 18 pixels apart): x units are quarters of the
// width, y units eighths of the line.
constexpr int32_t kBaseX = 8;
constexpr int32_t kBaseY = 18;
// Half the divisor is added first, so positive sizes round to the nearest pixel: a width of 190
// gives 1522 / 4 = 380. In PixelsY, 10 units give 184 / 8 = 23, where plain division would give
// 22.
int32_t PixelsX(int32_t units) { return (units * kBaseX + 2) / 4; }
int32_t PixelsY(int32_t units) { return (units * kBaseY + 4) / 8; }

// Indexed by button state, so the order must follow the NET_DIAG_BUTTON_ values.
const char* const kButtonTexts[] = {"&Cancel", "Canceling", "&View results"};

// The shown caption: an '&' marks the access key in the text, not a character.
void ShowCaption(char* out, size_t size, const char* text) {
  size_t n = 0;
  // One byte is kept back for the ending zero, so a long text is cut. "&View results" is shown as
  // "View results".
  for (const char* p = text; *p && n + 1 < size; ++p) {
    if (*p != '&') out[n++] = *p;
  }
  out[n] = 0;
}

void SetButtonState(CNetDiagDlg* dlg, uint32_t state) {
  EDASSERTMSG(state <= NET_DIAG_BUTTON_VIEW, "NetDiagDlgProc: unknown button state");
  dlg->buttonState = state;
  char caption[32];
  ShowCaption(caption, sizeof caption, kButtonTexts[state]);
  DnDlgSetText(dlg, NET_DIAG_ID_BUTTON, caption);
  DnCtl* button = DnDlgFindControl(dlg, NET_DIAG_ID_BUTTON);
  constexpr uint32_t kEnabled = DN_CTL_BUTTON | DN_CTL_FOCUSABLE;
  constexpr uint32_t kFocus = DN_CTL_FOCUSED | DN_CTL_DEFAULT_LOOK;
  if (state == NET_DIAG_BUTTON_CANCELING) {
    AlertCtlSetFlags(button, 0, kEnabled | kFocus | DN_CTL_PRESSED | DN_CTL_HOT);
  } else {
    AlertCtlSetFlags(button, kEnabled | kFocus, kEnabled | kFocus);
  }
  dlg->redraw = true;
}

// The download layer's other windows' look: their striped background, light
// labels, and their buttons' face.
constexpr uint32_t kNetDiagLabelColour = DnRgba(224, 224, 224);
constexpr uint32_t kNetDiagButtonFace = DnRgba(212, 208, 200);

void CreateDialog(CNetDiagDlg* dlg, const NetDiagTemplate& t) {
  char title[256];
  std::vector<char16_t> wide = t.title;
  wide.push_back(0);
  OsWideToAnsi(title, wide.data(), int(sizeof title));
  const int32_t width = PixelsX(t.cx), height = PixelsY(t.cy);
  DnDlgCreate(dlg, title, uint32_t(width), uint32_t(height), true);
  std::vector<DnCtl*> controls;
  controls.push_back(DnCtlStripes({0, 0, width, height}, DN_STRIPE_COLOURS, 4));
  // Far edges are converted as positions and then cut. A status text at 140 with width 170 would
  // end at 620 pixels and is cut to the window's 380.
  for (const NetDiagItem& item : t.items) {
    // Items reaching past the window are cut at its edge, as child windows are.
    DnRect rect = {PixelsX(item.x), PixelsY(item.y), std::min(PixelsX(item.x + item.cx), width),
                   std::min(PixelsY(item.y + item.cy), height)};
    if (item.classAtom == kButtonAtom) {
      controls.push_back(DnCtlButton(item.id, rect, kNetDiagButtonFace, DnRgba(0, 0, 0), 0, ""));
    } else {
      controls.push_back(DnCtlLabel(item.id, rect, kNetDiagLabelColour, 0, ""));
    }
  }
  controls.push_back(nullptr);
  DnDlgAddControls(dlg, controls.data());
}

// The window from its template, as the dialog procedure's initialisation
// leaves it before the worker starts.
void OpenDialog(CNetDiagDlg* dlg) {
  uint8_t buffer[NET_DIAG_TEMPLATE_BYTES];
  uint32_t size = NetDiagBuildTemplate(buffer, sizeof buffer);
  NetDiagTemplate layout;
  const bool read = NetDiagReadTemplate(buffer, size, &layout);
  EDASSERTMSG(read, "NetDiagRun: the template does not read back");
  CreateDialog(dlg, layout);
  // The controls must exist by now, because this and the loop below address them by id. Status
  // texts stay empty until a step message arrives.
  SetButtonState(dlg, NET_DIAG_BUTTON_CANCEL);
  NetDiagTest tests[NET_DIAG_STEPS];
  NetDiagTestTable(NetDiagGetConfig(), tests);
  for (uint32_t step = 0; step < NET_DIAG_STEPS; ++step) {
    DnDlgSetText(dlg, NET_DIAG_ID_LABEL + step, tests[step].title);
  }
}

constexpr uint32_t kTurnMs = 10;
NetDiagTurnFn s_turnHook = nullptr;
NetDiagOpenFn s_open = nullptr;

// The modal loop: the window's input, then what the worker posted.
int RunDialog(CNetDiagDlg* dlg) {
  while (!dlg->ended) {
    if (!OsWindowPump(false)) {
      // The window was closed under us: a close command, then nothing more to show.
      NetDiagDlgCommand(dlg, NET_DIAG_ID_CLOSE);
      // In the view state the close command has already ended the dialog with result 1, and the
      // log will be opened. In the other two states the worker may still run, so it is stopped and
      // waited for.
      if (!dlg->ended) {
        NetDiagStop();
        dlg->result = 0;
      }
      break;
    }
    NetDiagPost post;
    // The ended flag is tested again before each post, so that nothing posted after the message
    // that ended the dialog is handled.
    while (!dlg->ended && dlg->mailbox.Take(&post)) {
      NetDiagDlgMessage(dlg, post.message, post.a, post.b);
    }
    if (s_turnHook) s_turnHook(dlg);
    if (!dlg->ended) ExeSleep(kTurnMs);
  }
  return dlg->result;
}

// ---- Worker ----------------------------------------------------------------------

struct StartRecord {
  // Must outlive the worker; for the dialog's own mailbox, the dialog's destructor sees to that by
  // calling NetDiagStop.
  NetDiagMailbox* mailbox;
  wchar logPath[OS_MAX_PATH];
};
// Stays set after the worker has finished, until NetDiagStop has waited for it, so each run needs
// a stop before the next start.
HExeThread s_worker = nullptr;

// The log as the file holds it, replacing the whole of an older log (written
// over in place, a longer one would keep its stale tail). A log that cannot
// be opened is not written, and nothing is reported.
void WriteLog(const wchar* path, const NetDiagText& text) {
  uint32_t error = 0;
  HFile file = FileOpen(path, FILE_OPEN_WRITE | FILE_OPEN_REPLACE, &error);
  if (!file) return;
  std::vector<char> bytes = NetDiagToCrLf(text.Str(), text.Length());
  static const char kEmpty = 0;
  FileWrite(file, bytes.empty() ? &kEmpty : bytes.data(), uint32_t(bytes.size()));
  HandleClose(file);
}

uint32_t NetDiagThread(ExeThreadRec* thread) {
  auto* start = static_cast<StartRecord*>(thread->data);
  NetDiagRunState& st = NetDiagState();
  NetDiagText text;
  NetDiagRunTests(start->mailbox, &text);
  // Read once, so the result in the log and the message to the window agree even if a cancel
  // arrives while the log is being written.
  const bool canceled = st.cancel;
  NetDiagSection(&text, "Result");
  text.Printf("Test %s\n<EOF>\n", canceled ? "canceled" : "complete");
  // Comes before the post, so the write is over by the time the button offers the results.
  WriteLog(start->logPath, text);
  if (canceled) {
    start->mailbox->Post(NET_DIAG_MSG_CANCELED, 0, 0);
  } else {
    start->mailbox->Post(NET_DIAG_MSG_BUTTON, NET_DIAG_BUTTON_VIEW, 0);
  }
  delete start;
  return 0;
}

// Runs during static initialisation and hands the driver its two entry points, so
// ExeDriverGetServices must work before main.
const bool s_driverFilled = [] {
  ExeDriverServices* svc = ExeDriverGetServices();
  svc->netDiagLogName = NetDiagLogName;
  svc->netDiagRun = NetDiagRun;
  return true;
}();

}  // namespace

// ---- Template ---------------------------------------------------------------------------

uint32_t NetDiagBuildTemplate(uint8_t* buffer, uint32_t size) {
  TemplateWriter w(buffer, size);
  w.U16(1);       // version
  w.U16(0xFFFF);  // the extended form
  w.U32(0);       // help id
  w.U32(0);       // extended style
  w.U32(kDialogStyle);
  w.U16(kItems);
  w.U16(0);
  w.U16(0);
  w.U16(190);
  w.U16(100);
  w.U16(0);  // no menu
  w.U16(0);  // the standard dialog class
  w.Text(AppGetName());
  w.U16(kPointSize);
  w.U16(0);  // weight
  w.U8(0);   // not italic
  w.U8(1);   // the default character set
  w.Text(kFontName);
  WriteItem(&w, kButtonStyle, 70, 80, 50, 12, NET_DIAG_ID_BUTTON, kButtonAtom);
  for (uint32_t n = 0; n < NET_DIAG_STEPS; ++n) {
    // Rows are 10 units apart and 8 high: n = 0 starts at 10, and n = 6 would end at 78, just
    // above the button at 80.
    const int y = int(10 + 10 * n);
    WriteItem(&w, kStaticStyle, 10, y, 130, 8, NET_DIAG_ID_LABEL + n, kStaticAtom);
    WriteItem(&w, kStaticStyle, 140, y, 170, 8, NET_DIAG_ID_STATUS + n, kStaticAtom);
  }
  return w.Size();
}

// Returns false as soon as a field runs out of bytes or has an unexpected value; out may then be
// partly filled, so callers must not use it. Help ids, extended styles, weight, italic and
// character set are read only to step past them.
bool NetDiagReadTemplate(const uint8_t* bytes, uint32_t size, NetDiagTemplate* out) {
  ByteReader r(bytes, size);
  uint32_t version, signature, help, exStyle, count, x, y, cx, cy;
  if (!r.U16(&version) || !r.U16(&signature) || version != 1 || signature != 0xFFFF) return false;
  if (!r.U32(&help) || !r.U32(&exStyle) || !r.U32(&out->style) || !r.U16(&count)) return false;
  if (!r.U16(&x) || !r.U16(&y) || !r.U16(&cx) || !r.U16(&cy)) return false;
  // Coordinates are signed 16-bit values: 0xFFF6 becomes -10, not 65526.
  out->x = int16_t(x), out->y = int16_t(y), out->cx = int16_t(cx), out->cy = int16_t(cy);
  uint16_t menu, windowClass;
  if (!ReadNameOrAtom(&r, &menu) || !ReadNameOrAtom(&r, &windowClass)) return false;
  out->title.clear();
  if (!ReadText(&r, &out->title)) return false;
  uint32_t point, weight, italic, charset;
  if (!r.U16(&point) || !r.U16(&weight) || !r.U8(&italic) || !r.U8(&charset)) return false;
  out->pointSize = uint16_t(point);
  out->font.clear();
  if (!ReadText(&r, &out->font)) return false;
  out->items.clear();
  for (uint32_t i = 0; i < count; ++i) {
    NetDiagItem item = {};
    uint32_t extra;
    if (!Align4(&r, bytes) || !r.U32(&help) || !r.U32(&exStyle) || !r.U32(&item.style)) return false;
    if (!r.U16(&x) || !r.U16(&y) || !r.U16(&cx) || !r.U16(&cy) || !r.U32(&item.id)) return false;
    item.x = int16_t(x), item.y = int16_t(y), item.cx = int16_t(cx), item.cy = int16_t(cy);
    if (!ReadNameOrAtom(&r, &item.classAtom) || !ReadText(&r, nullptr) || !r.U16(&extra)) return false;
    // CreateDialog makes a label of whatever is not a button, so other classes are refused here.
    if (item.classAtom != kButtonAtom && item.classAtom != kStaticAtom) return false;
    if (!r.Take(extra)) return false;
    out->items.push_back(item);
  }
  return true;
}

// ---- The window's procedure --------------------------------------------------------------

uint32_t NetDiagDlgButtonState(CNetDiagDlg* dlg) { return dlg->buttonState; }

// Gives the control's own text, not a copy, and an empty string when the control or its text is
// missing.
const char* NetDiagDlgText(CNetDiagDlg* dlg, uint32_t id) {
  DnCtl* ctl = DnDlgFindControl(dlg, id);
  return ctl && ctl->data ? reinterpret_cast<const char*>(ctl->data) : "";
}

void NetDiagDlgCommand(CNetDiagDlg* dlg, uint32_t id) {
  if (id != NET_DIAG_ID_BUTTON && id != NET_DIAG_ID_CLOSE) return;
  // A press counts once: the first one cancels and moves on to the canceling state, where further
  // presses and close requests match neither branch. From there the worker's message leads on.
  if (dlg->buttonState == NET_DIAG_BUTTON_CANCEL) {
    NetDiagCancel();
    SetButtonState(dlg, NET_DIAG_BUTTON_CANCELING);
  } else if (dlg->buttonState == NET_DIAG_BUTTON_VIEW) {
    dlg->ended = true;
    dlg->result = 1;
  }
}

void NetDiagDlgMessage(CNetDiagDlg* dlg, uint32_t message, uintptr_t a, uintptr_t b) {
  switch (message) {
    // NetDiagThread posts this as its last message, so the window stays open until a canceled run
    // has finished with its log.
    case NET_DIAG_MSG_CANCELED:
      dlg->ended = true;
      dlg->result = 0;
      break;
    case NET_DIAG_MSG_STEP:
      EDASSERTMSG(a < NET_DIAG_STEPS, "NetDiagDlgProc: step out of range");
      DnDlgSetText(dlg, uint32_t(NET_DIAG_ID_STATUS + a), b ? "Complete" : "Testing...");
      dlg->redraw = true;
      break;
    // When a run completes, this brings the view state even if a late cancel had already moved the
    // button to canceling.
    case NET_DIAG_MSG_BUTTON:
      SetButtonState(dlg, uint32_t(a));
      break;
    default:
      break;
  }
}

// ---- The run ------------------------------------------------------------------------------

const wchar* NetDiagLogName() { return u"NetworkDiag.log"; }

void NetDiagStartThread(NetDiagMailbox* mailbox, const wchar* logPath) {
  EDASSERTMSG(!s_worker, "NetDiagStartThread: a run is under way");
  NetDiagRunState& st = NetDiagState();
  // Every NetDiagStop leaves the cancel flag and event set, even with no worker, so they are reset
  // here, before the new thread can see them.
  st.cancel = false;
  st.cancelEvent.Reset();
  st.doneEvent.Reset();
  auto* start = new StartRecord{mailbox, {}};
  StrCopyW(start->logPath, logPath, OS_MAX_PATH);
  s_worker = ExeThreadCreate(NetDiagThread, start, u"Diag");
}

void NetDiagCancel() {
  NetDiagRunState& st = NetDiagState();
  // The flag can be read at any time, as NetDiagThread does after the tests; the event is there
  // for code that waits.
  st.cancel = true;
  st.cancelEvent.Set();
}

void NetDiagStop() {
  NetDiagCancel();
  // With no worker there is nothing to wait for, so a second call returns at once. Otherwise this
  // blocks until the worker has finished with its log and mailbox.
  if (!s_worker) return;
  ExeThreadWait(s_worker);
  s_worker = nullptr;
}

void NetDiagSetOpener(NetDiagOpenFn open) { s_open = open; }
void NetDiagSetTurnHook(NetDiagTurnFn hook) { s_turnHook = hook; }

CNetDiagDlg* NetDiagDlgOpen() {
  auto* dlg = new CNetDiagDlg;
  OpenDialog(dlg);
  return dlg;
}

void NetDiagDlgClose(CNetDiagDlg* dlg) { delete dlg; }

bool NetDiagDlgEnded(CNetDiagDlg* dlg, int* result) {
  if (result) *result = dlg->result;
  return dlg->ended;
}

void NetDiagRun(const wchar* logPath) {
  // The game's window steps aside while the diagnostic runs.
  HWin owner = OsWindowLastHandle();
  if (owner) OsMinimizeWindow(owner);
  int result;
  {
    // The inner scope destroys the dialog, and so waits for the worker, before the game's window
    // returns or the log is opened.
    CNetDiagDlg dlg;
    OpenDialog(&dlg);
    NetDiagStartThread(&dlg.mailbox, logPath);
    result = RunDialog(&dlg);
  }
  if (owner) {
    // After a cancel the game comes back. With results to show it is minimized again, leaving the
    // desktop to the program that opens them.
    if (result < 1) {
      OsRestoreWindow(owner);
    } else {
      OsMinimizeWindow(owner);
    }
  }
  if (result >= 1) (s_open ? s_open : NetDiagOpenReport)(logPath);
}

void NetDiagOpenReport(const wchar* logPath) {
  // The desktop's opener takes a path of this system, not the program's form
  // of it (either separator).
  char posix[HOST_SHELL_PATH_MAX];
  const bool converted = OsPathToPosix(logPath, posix, sizeof posix);
  if (converted && HostShellOpen(posix)) return;
  // Shows the path as the desktop knows it, or the program's own form when the conversion failed.
  const std::string shown = converted ? std::string(posix) : StrUtf16ToUtf8(logPath);
  char message[HOST_SHELL_PATH_MAX + 160];
  std::snprintf(message, sizeof message,
                "Network check\n\nNo program on this computer opens the results. They are saved in %s",
                shown.c_str());
  DnErrorShow(message);
}
