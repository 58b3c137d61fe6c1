/*
 * Reads and drives the UI from tests: it looks up frames and their state, records what they
 * report, and replaces process-wide hooks for as long as a scope object lives. The hooks are plain
 * functions without captures, so what they record and the answers they give sit in the statics
 * below, and the scope classes expose references to those. Two scopes of one kind alive together
 * would therefore share one list. UiKitStartScope prepares the environment in its constructor and
 * takes it down in its destructor, where the graphics steps depend on their order.
 */
#include "support/ui/UiKitCore.h"

#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Host/Shell/HostShellApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "Platform/Pr/ParamApi.h"
#include "support/fakes/TestHome.h"
#include "support/ui/UiKitAdapter.h"
#include "Ui/AlertApi.h"

#include <filesystem>
#include <cstdlib>

#include <cstring>

namespace {

// Each byte becomes one UTF-16 unit, so the result is right for ASCII names only.
std::u16string UiKitWide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

FrId UiKitChildNamed(FrId parent, const std::string& name) {
  for (FrId child : UiKitChildren(parent))
    if (UiKitFrameHasName(child, name)) return child;
  return 0;
}

std::vector<UiKitNote> s_uiKitNotes;
std::map<uint32_t, uint32_t> s_uiKitHostAnswers;
std::vector<std::string> s_uiKitOpened;
std::vector<std::string> s_uiKitLeaks;
int s_uiKitTerritory = 0;
HostGfxRecorder* s_uiKitGfx = nullptr;
std::deque<UiKitAlertAnswer> s_uiKitAlertQueue;
uint32_t s_uiKitAlertsRaised = 0;

// Presses and releases the left button at the centre of the control of `command`.
void UiKitAlertClick(CDnDlg* dialog, uint32_t command) {
  for (DnCtl* c : dialog->controls) {
    if (c->id != command || c->kind != DN_CTL_KIND_BUTTON) continue;
    // The click lands midway between the edges: left 10 and right 90 give x = 50. Press and
    // release share the point, so both fall on the same button.
    const int32_t x = (c->rect.left + c->rect.right) / 2, y = (c->rect.top + c->rect.bottom) / 2;
    HostInjectButton(OsWindowHandle(dialog), 0, true, x, y, false);
    HostInjectButton(OsWindowHandle(dialog), 0, false, x, y, false);
    return;
  }
}

// An alert counts as raised even when no answer is queued. The answer leaves the queue before any
// input is injected, so each one serves a single alert.
void UiKitAlertStart(CDnDlg* dialog) {
  ++s_uiKitAlertsRaised;
  if (s_uiKitAlertQueue.empty()) return;
  const UiKitAlertAnswer answer = s_uiKitAlertQueue.front();
  s_uiKitAlertQueue.pop_front();
  switch (answer) {
    case UiKitAlertAnswer::Ok: UiKitAlertClick(dialog, ALERT_CMD_OK); break;
    case UiKitAlertAnswer::No: UiKitAlertClick(dialog, ALERT_CMD_NO); break;
    case UiKitAlertAnswer::Close: HostInjectClose(OsWindowHandle(dialog)); break;
  }
}

uint32_t UiKitRecord(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY || msg->message == FR_MSG_OWN_NOTIFY) {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    // The fields are copied, so a note outlives the message's record. If rec->p1 or rec->p2 is a
    // pointer, only its value is kept, not what it points at.
    s_uiKitNotes.push_back({msg->frameId, msg->message, rec->frameId, rec->childId, rec->code, rec->p1, rec->p2});
  }
  (void)p2;
  return 0;
}

uint32_t UiKitWatchProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  UiKitRecord(msg, p1, p2);
  return FrCallNextProc(msg, p1, p2);
}

// A child's notification stops here instead of going to the next procedure. A code without an
// entry in the answers leaves rec->result as it came.
uint32_t UiKitHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY) {
    UiKitRecord(msg, p1, p2);
    auto* rec = reinterpret_cast<FrNotifyRec*>(p1);
    const auto it = s_uiKitHostAnswers.find(rec->code);
    if (it != s_uiKitHostAnswers.end()) rec->result = it->second;
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

int UiKitOpen(const char* target) {
  s_uiKitOpened.push_back(target ? target : "");
  return 1;
}

void UiKitLogSink(int, const wchar* text) {
  std::string line;
  // Characters outside ASCII become '?'. The secrets are plain ASCII, so they still match. A line
  // holding two of them is kept twice.
  for (; text && *text; ++text) line += *text < 0x80 ? char(*text) : '?';
  for (const char* secret : kUiKitSecrets)
    if (line.find(secret) != std::string::npos) s_uiKitLeaks.push_back(line);
}

}  // namespace

bool UiKitFrameHasName(FrId frame, const std::string& name) {
  const FrameRec* rec = FrFromIdOrNull(frame);
  if (!rec || name.empty()) return false;
  const std::u16string wide = UiKitWide(name);
  // Only the hash of the name is compared, and an empty name was already turned away above.
  return rec->relation.nameHash == StrHashIW(wide.c_str());
}

FrId UiKitFind(const std::string& path) {
  FrId frame = FrGetRoot();
  size_t start = 0;
  // For "Root/5" the first pass takes "Root" and sets start to 5, the second takes "5" and stops
  // at the path's end. Allowing start == size makes an empty path or a trailing slash yield an
  // empty segment, and so 0.
  while (frame && start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    start = end + 1;
    if (segment.empty()) return 0;
    const bool digits = segment.find_first_not_of("0123456789") == std::string::npos;
    // Only a segment made wholly of digits is a child id; "5a" is looked up as a name.
    frame = digits ? FrGetChild(frame, int32_t(std::stoul(segment))) : UiKitChildNamed(frame, segment);
    if (end == path.size()) break;
  }
  return frame;
}

std::vector<FrId> UiKitChildren(FrId frame) {
  std::vector<FrId> children;
  for (FrId child = FrGetRelative(frame, 1, 0); child; child = FrGetRelative(frame, 5, child)) children.push_back(child);
  return children;
}

float UiKitOpacityTarget(FrId frame) {
  const FrameRec* rec = FrFromIdOrNull(frame);
  if (!rec) return 0;
  const FrContentPart& c = rec->content;
  // With a duration of 200 and 50 elapsed the answer is fadeEnd; once 200 have elapsed it is the
  // frame's present opacity.
  return c.fadeDuration > 0 && c.fadeElapsed < c.fadeDuration ? c.fadeEnd : FrGetOpacity(frame);
}

std::u16string UiKitControlText(FrId control) {
  Array<wchar> text;
  CtlTextGetDisplayText(control, &text);
  return text.IsEmpty() ? std::u16string() : std::u16string(text.Data());
}

void UiKitWatch(FrId frame) { FrAddHandler(frame, UiKitWatchProc, 0); }
std::vector<UiKitNote>& UiKitNotes() { return s_uiKitNotes; }
std::vector<uint32_t> UiKitNoteCodes(FrId frame, uint32_t msg) {
  std::vector<uint32_t> codes;
  for (const UiKitNote& n : s_uiKitNotes)
    if (n.frame == frame && n.msg == msg) codes.push_back(n.code);
  return codes;
}

FrId UiKitHostCreate(FrId parent, Vec2 size) {
  const FrId host = FrCreate(parent, 0, 0, UiKitHostProc, 0, u"UiKitHost");
  FrSetRect(host, {0, 0}, size);
  return host;
}
std::map<uint32_t, uint32_t>& UiKitHostAnswers() { return s_uiKitHostAnswers; }

std::vector<uint8_t> UiKitConnEvent(uint32_t kind, uint32_t word, const void* data, uint32_t size) {
  const EvtPostBody body = {kind, word, size};
  std::vector<uint8_t> bytes(sizeof body + size);
  std::memcpy(bytes.data(), &body, sizeof body);
  // With a size of 0 nothing is copied, so data may then be null.
  if (size) std::memcpy(bytes.data() + sizeof body, data, size);
  return bytes;
}

// The list is emptied on entry, not on exit, so what was opened stays in the static until the next
// watch begins.
UiKitShellWatch::UiKitShellWatch() : opened(s_uiKitOpened) {
  s_uiKitOpened.clear();
  HostShellSetOpener(UiKitOpen);
}
UiKitShellWatch::~UiKitShellWatch() { HostShellSetOpener(nullptr); }

std::map<std::string, uint32_t> UiKitLiveHandles() {
  HandleTypeCount types[256];
  const uint32_t n = HandleTestCountTypes(types, 256);
  std::map<std::string, uint32_t> live;
  // Types that share a name are added together, and those without one are gathered under "?". At
  // most 256 types are read.
  for (uint32_t i = 0; i < n; ++i) live[types[i].typeName ? types[i].typeName : "?"] += types[i].count;
  return live;
}

UiKitSecretWatch::UiKitSecretWatch() : leaks(s_uiKitLeaks) {
  s_uiKitLeaks.clear();
  LogAddSink(UiKitLogSink);
}
UiKitSecretWatch::~UiKitSecretWatch() { LogRemoveSink(UiKitLogSink); }

UiKitAlertAnswers::UiKitAlertAnswers() : queued(s_uiKitAlertQueue), raised(s_uiKitAlertsRaised) {
  s_uiKitAlertQueue.clear();
  s_uiKitAlertsRaised = 0;
  AlertSetStartProc(UiKitAlertStart);
}
UiKitAlertAnswers::~UiKitAlertAnswers() {
  AlertSetStartProc(nullptr);
  s_uiKitAlertQueue.clear();
}

UiKitStartScope::UiKitStartScope(const UiKitStartSpec& spec) : m_settings(spec.settings) {
  char root[] = "/tmp/xq-uikit-XXXXXX";
  if (mkdtemp(root)) m_root = root;
  m_home = new TestHomeScope(m_root + "/home");
  // m_hadLang tells an unset LANG from an empty one. The text is copied before setenv, which may
  // invalidate the pointer getenv returned.
  if (const char* lang = std::getenv("LANG")) m_hadLang = true, m_lang = lang;
  setenv("LANG", spec.lang.c_str(), 1);
  for (const auto& [id, value] : spec.flags) ParamSetFlag(id, value);
  for (const auto& [id, text] : spec.strings) ParamSetString(id, text.c_str());
  s_uiKitTerritory = spec.territory;
  // The present table is copied and one entry replaced, so the other services go on as before.
  ExeDriverServices services = *ExeDriverGetServices();
  services.inGetTerritory = [] { return s_uiKitTerritory; };
  ExeDriverSetServices(&services);
  if (spec.adapter) {
    m_gfx = std::make_shared<HostGfxRecorder>(std::vector<HostGfxAdapterDesc>{spec.adapter->desc});
    if (spec.adapter->failCommits) {
      // Only device creation and reset match the fault; the recorder's other calls are not
      // affected by it.
      m_gfx->AddFault(spec.adapter->commitResult,
                      [](const HostGfxCall& c) { return c.op == HostGfxOp::CreateDevice || c.op == HostGfxOp::Reset; },
                      0);
    }
    // The opener below cannot capture, so it reaches the recorder through this raw pointer. m_gfx
    // stays the owner.
    s_uiKitGfx = m_gfx.get();
    // A Direct3D object bound before (over another executor) goes first.
    Dx9BindExit();
    Dx9EnumTestReset();
    HostGfxSetOpener([]() -> HostGfx* { return s_uiKitGfx->Open(); });
    m_backEnd = GrBackEndSetEntry(GR_BACKEND_D3D9, DdiProcess);
  }
}

UiKitStartScope::~UiKitStartScope() {
  // The recorder must outlast these steps: the back end lets go of its objects first, then the
  // opener and the raw pointer are cleared. m_gfx itself is released only after the destructor's
  // body.
  if (m_gfx) {
    GrBackEndSetEntry(GR_BACKEND_D3D9, m_backEnd);
    Dx9DdiTestReset();
    Dx9BindExit();
    Dx9EnumTestReset();
    HostGfxSetOpener(nullptr);
    s_uiKitGfx = nullptr;
  }
  ExeDriverSetServices(nullptr);
  ParamTestReset();
  if (m_hadLang)
    setenv("LANG", m_lang.c_str(), 1);
  else
    unsetenv("LANG");
  delete m_home;
  // The error_code form reports a failed removal instead of throwing, and an exception leaving a
  // destructor would end the process. The home scope is deleted before its folder goes.
  std::error_code ignored;
  if (!m_root.empty()) std::filesystem::remove_all(m_root, ignored);
}

bool UiKitCloseAsked() {
  bool closing = false;
  EvtQueueReader reader;
  // The whole queue is read even after a shutdown is found, and the reader is closed before
  // returning.
  EvtQueueReadBegin(&reader, &EvtGetContext()->posted);
  uint32_t type = 0, length = 0;
  bool marked = false;
  while (EvtQueueReadNext(&reader, &type, &length, &marked)) closing |= type == EVT_SHUTDOWN;
  EvtQueueReadEnd(&reader);
  return closing;
}
