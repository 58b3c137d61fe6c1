#pragma once
// The network diagnostic's parts, shared by its three files (the window and
// the run, the tests, the command runner) and by its tests.
#include "Base/rtl/StrApi.h"
#include "Net/Diag/NetDiagApi.h"
#include "Platform/Exe/ExeAddrApi.h"
#include "Platform/Exe/ExeThreadApi.h"

#include <atomic>
#include <mutex>
#include <vector>

// ---- The log text --------------------------------------------------------------

// An 8-bit growable text, kept terminated (the terminator is not counted).
class NetDiagText {
 public:
  NetDiagText();
  void Printf(const char* format, ...);
  void Append(const char* bytes, size_t count);
  const char* Str() const { return m_chars.Data(); }
  size_t Length() const { return m_chars.Count() - 1; }

 private:
  StrCharArrayA m_chars;
};

// The section header: a blank line, a rule of 78 '=', "= title", the rule.
void NetDiagSection(NetDiagText* text, const char* title);
// The text as the log file holds it: every NUL and CR dropped, a CR before each LF.
std::vector<char> NetDiagToCrLf(const char* text, size_t length);

// ---- Events ---------------------------------------------------------------------

// A kernel-style event: set until reset (manual) or until one wait takes it
// (automatic). Every event of the module shares one lock, so a wait can watch
// two of them.
class NetDiagEvent {
 public:
  explicit NetDiagEvent(bool manualReset) : m_manual(manualReset) {}
  void Set();
  void Reset();

 private:
  friend int NetDiagWaitAny(NetDiagEvent* first, NetDiagEvent* second, uint32_t timeoutMs);
  bool m_manual;
  bool m_set = false;
};
constexpr uint32_t NET_DIAG_NO_LIMIT = 0xFFFFFFFF;
// Waits until either event is set (the second may be null): 0 for the first,
// 1 for the second, -1 when the time ran out. An automatic event that ends
// the wait is reset.
int NetDiagWaitAny(NetDiagEvent* first, NetDiagEvent* second, uint32_t timeoutMs);

// ---- The window's messages ----------------------------------------------------

// Posted by the worker to the window.
constexpr uint32_t NET_DIAG_MSG_CANCELED = 0x8000;  // end the window with 0
constexpr uint32_t NET_DIAG_MSG_STEP = 0x8001;      // (step, 0 testing / 1 complete)
constexpr uint32_t NET_DIAG_MSG_BUTTON = 0x8002;    // (button state)

// Button states.
constexpr uint32_t NET_DIAG_BUTTON_CANCEL = 0;
constexpr uint32_t NET_DIAG_BUTTON_CANCELING = 1;
constexpr uint32_t NET_DIAG_BUTTON_VIEW = 2;

// The window's queue: the worker posts, the window's thread takes.
struct NetDiagPost {
  uint32_t message;
  uintptr_t a, b;
};
class NetDiagMailbox {
 public:
  void Post(uint32_t message, uintptr_t a, uintptr_t b);
  bool Take(NetDiagPost* out);

 private:
  std::mutex m_lock;
  std::vector<NetDiagPost> m_posts;
  size_t m_next = 0;
};

// ---- Configuration ------------------------------------------------------------

constexpr uint32_t NET_DIAG_HOST_CHARS = 128;
constexpr uint32_t NET_DIAG_SERVER_HOSTS = 4;
// The deployment's hosts and ports and the waits; tests replace it.
struct NetDiagConfig {
  char addressService[NET_DIAG_HOST_CHARS];  // answers with the caller's address in its page body
  char servers[NET_DIAG_SERVER_HOSTS][NET_DIAG_HOST_CHARS];  // diagnostic, file, authentication, gateway
  char pathHost[NET_DIAG_HOST_CHARS];        // the trace's target
  uint32_t connectPorts[2];                  // the connect test's ports, in order
  uint32_t webPort;                          // the address service's and the trace's lookups
  uint32_t waitMs;                           // a lookup's or the connects' wait before settling
  uint32_t settleMs;                         // each wait after asking them to settle
};
// The configuration of the next run (the defaults until a test sets one).
const NetDiagConfig& NetDiagGetConfig();
// Null restores the defaults.
void NetDiagSetConfig(const NetDiagConfig* config);

// ---- The tests -------------------------------------------------------------------

constexpr uint32_t NET_DIAG_STEPS = 6;
enum NetDiagKind : uint32_t {
  NET_DIAG_KIND_COMMAND,
  NET_DIAG_KIND_EXTERNAL_ADDRESS,
  NET_DIAG_KIND_CONNECT,
  NET_DIAG_KIND_TRACE,
  NET_DIAG_KIND_GRAPHICS,
};
constexpr uint32_t NET_DIAG_MAX_HOSTS = NET_DIAG_SERVER_HOSTS;
struct NetDiagTest {
  uint32_t step;
  const char* title;
  NetDiagKind kind;
  const char* command;                          // for NET_DIAG_KIND_COMMAND
  const char* hosts[NET_DIAG_MAX_HOSTS + 1];    // null-terminated
};
// The six tests in step order, their hosts from the configuration.
void NetDiagTestTable(const NetDiagConfig& config, NetDiagTest out[NET_DIAG_STEPS]);

// The run's shared state (one run at a time).
struct NetDiagRunState {
  std::atomic<bool> cancel{false};  // set before the cancel event
  NetDiagEvent cancelEvent{true};
  NetDiagEvent doneEvent{false};
};
NetDiagRunState& NetDiagState();

// Writes the header, computes the version class and runs the tests while no
// cancel is asked, posting each step's progress to the mailbox (may be null).
void NetDiagRunTests(NetDiagMailbox* mailbox, NetDiagText* text);
// The version class of this system.
uint32_t NetDiagSystemVersionClass();
void NetDiagRunTest(NetDiagText* text, const NetDiagTest& test, uint32_t versionClass);
// Resolves the host with the port; the list is empty on failure or cancel.
void NetDiagResolve(const char* host, std::vector<SockAddr>* list, uint32_t port);
void NetDiagConnectTest(NetDiagText* text, const char* host);
void NetDiagExternalAddress(NetDiagText* text, const char* host);
void NetDiagTrace(NetDiagText* text, const char* host, uint32_t versionClass);
void NetDiagDxDiag(NetDiagText* text);
// The external address test's receive handling: what the page holds between
// "<body>" and "</body>" (ASCII case ignored), or "Invalid http response".
constexpr size_t NET_DIAG_RECEIVE_LIMIT = 64u << 10;
class NetDiagReceive {
 public:
  // False once the text would pass its bound (the rest is dropped).
  bool Add(const uint8_t* data, size_t count);
  void Finish(NetDiagText* text) const;
  size_t Size() const { return m_bytes.size(); }

 private:
  std::vector<char> m_bytes;
  bool m_overflow = false;
};

// ---- The command runner ---------------------------------------------------------

// The command this system runs for one of the diagnostic's command lines
// ("ipconfig /all", "netstat -n", the trace commands); null when none.
const char* NetDiagToolFor(const char* command);
// The trace command for a version class.
const char* NetDiagTraceCommand(uint32_t versionClass);
// Each tool run keeps at most this much of its output.
constexpr size_t NET_DIAG_OUTPUT_LIMIT = 1u << 20;
// Runs the command line with its standard output and error appended to the
// text, lines whole; the cancel event (may be null) kills it.
void NetDiagExec(const char* commandLine, NetDiagText* text, NetDiagEvent* cancel);
// NetDiagExec on a new thread "Exec"; null after the failure line when the
// thread cannot start.
HExeThread NetDiagExecAsync(const char* commandLine, NetDiagText* text, NetDiagEvent* cancel);

// ---- The run and the window -------------------------------------------------------

// Starts the worker "Diag" for one run posting to the mailbox.
void NetDiagStartThread(NetDiagMailbox* mailbox, const wchar* logPath);
void NetDiagCancel();
// Cancels, waits for the worker and forgets it.
void NetDiagStop();

// The window's template, laid out as the system's extended dialog templates
// are, in a buffer of NET_DIAG_TEMPLATE_BYTES; returns its size.
constexpr uint32_t NET_DIAG_TEMPLATE_BYTES = 1024;
uint32_t NetDiagBuildTemplate(uint8_t* buffer, uint32_t size);
// One item of a template, as read back.
struct NetDiagItem {
  uint32_t style;
  int16_t x, y, cx, cy;
  uint32_t id;
  uint16_t classAtom;  // 0x80 button, 0x82 static
};
struct NetDiagTemplate {
  uint32_t style;
  int16_t x, y, cx, cy;
  uint16_t pointSize;
  std::vector<char16_t> title, font;
  std::vector<NetDiagItem> items;
};
// Reads a template back; false when it is not one this module makes.
bool NetDiagReadTemplate(const uint8_t* bytes, uint32_t size, NetDiagTemplate* out);

// Test seams: what opens the log (the shell by default), and a call on the
// window's thread at each turn of its loop with the window's state.
using NetDiagOpenFn = void (*)(const wchar* path);
void NetDiagSetOpener(NetDiagOpenFn open);
class CNetDiagDlg;
using NetDiagTurnFn = void (*)(CNetDiagDlg* dlg);
void NetDiagSetTurnHook(NetDiagTurnFn hook);
// The window made from the template, without a run, for tests to drive.
CNetDiagDlg* NetDiagDlgOpen();
void NetDiagDlgClose(CNetDiagDlg* dlg);
// Whether the window has ended, and with what result.
bool NetDiagDlgEnded(CNetDiagDlg* dlg, int* result);
// The window as tests see it.
uint32_t NetDiagDlgButtonState(CNetDiagDlg* dlg);
const char* NetDiagDlgText(CNetDiagDlg* dlg, uint32_t id);
// The dialog procedure's command (the button's id 2, or the close command).
void NetDiagDlgCommand(CNetDiagDlg* dlg, uint32_t id);
// Handles one posted message as the window does.
void NetDiagDlgMessage(CNetDiagDlg* dlg, uint32_t message, uintptr_t a, uintptr_t b);
constexpr uint32_t NET_DIAG_ID_BUTTON = 2;
constexpr uint32_t NET_DIAG_ID_CLOSE = 0xF060;  // the system close command
constexpr uint32_t NET_DIAG_ID_LABEL = 2000;    // + step
constexpr uint32_t NET_DIAG_ID_STATUS = 3000;   // + step
