// The diagnostic's checks and the log text they write: the header, one
// section per test, lookups, connects, the external address and the traces.
#include "Base/rtl/AppApi.h"
#include "Base/rtl/DnsApi.h"
#include "Base/rtl/TimeApi.h"
#include "Main/EdApi.h"
#include "Net/Diag/NetDiagInternal.h"
#include "Platform/Exe/ExeIoApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsSystemInfoApi.h"

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <sys/utsname.h>

namespace {

// ---- Events share one lock ------------------------------------------------------

std::mutex s_eventLock;
// One condition variable serves every event, so a waiter can watch two events in a single sleep.
// Wakers must use notify_all, because a single wake could go to a thread that watches other
// events.
std::condition_variable s_eventWake;

// ---- Configuration ------------------------------------------------------------

NetDiagConfig MakeDefaults() {
  NetDiagConfig c = {};
  // Formats one service name into a wide buffer, then narrows it into a field of the
  // configuration. The buffer and the fields share the size NET_DIAG_HOST_CHARS, so a change to
  // one must reach the other.
  auto name = [](uint32_t domain, const wchar* base, char* out) {
    wchar wide[NET_DIAG_HOST_CHARS];
    DnsNameFormat(domain, base, 1, 1, NET_DIAG_HOST_CHARS, wide, 0);
    OsWideToAnsi(out, wide, int(NET_DIAG_HOST_CHARS));
  };
  name(0, u"Address", c.addressService);
  name(0, u"Diag", c.servers[0]);
  name(0, u"File", c.servers[1]);
  name(0, u"Auth", c.servers[2]);
  name(1, u"Gateway", c.servers[3]);
  name(0, u"PathTest", c.pathHost);
  c.connectPorts[0] = 6112;
  c.connectPorts[1] = 80;
  c.webPort = 80;
  c.waitMs = 10000;
  c.settleMs = 1000;
  return c;
}

std::mutex s_configLock;
// False means s_config does not count, whatever it holds, and the next read fills in the defaults.
bool s_configSet = false;
NetDiagConfig s_config;

// ---- Connect test ----------------------------------------------------------------

struct ConnectTest {
  std::mutex lock;  // the text's lines
  NetDiagText* text;
  // Starts at 1 for the starting thread's own hold, so early notices cannot bring it to zero while
  // connects are still being started. Two addresses on two ports make 1 + 4 = 5; the four outcomes
  // leave 1, and the starter's final drop ends the test.
  std::atomic<int> pending{1};
};
// One heap record per attempt. It is freed once: by the failure notice, by the close after a
// successful connect, or by the starter when no socket was made.
struct ConnectRecord {
  ConnectTest* test;
  SockAddr addr;
};

// Lines appear in the order the attempts end, not the order they were started; the lock keeps them
// from mixing.
void ConnectLine(ConnectRecord* r, const char* outcome) {
  wchar where[32];
  ExeAddrFormat(&r->addr, where, 32, EXE_ADDR_FORM_IP_PORT);
  std::lock_guard<std::mutex> hold(r->test->lock);
  r->test->text->Printf("% 20S - connect %s\n", where, outcome);
}

// The last drop ends the test's lines and wakes the waiting worker; the test
// record is not touched after that.
void ConnectDrop(ConnectTest* test) {
  // fetch_sub returns the count before the drop, so 1 marks the last holder.
  if (test->pending.fetch_sub(1) != 1) return;
  {
    std::lock_guard<std::mutex> hold(test->lock);
    test->text->Append("\n", 1);
  }
  // Set only after the lock above is released: the test lives on the waiting function's stack, and
  // its mutex may be gone as soon as the waiter wakes.
  NetDiagState().doneEvent.Set();
}

int ConnectNotify(HExeSocket socket, uint32_t event, void* record, uintptr_t* userSlot) {
  switch (event) {
    case SOCK_EVENT_CONNECT_FAILED: {
      auto* r = reinterpret_cast<ConnectRecord*>(static_cast<SockConnectRecord*>(record)->user);
      // Kept aside because the record is deleted before the drop that still needs the test.
      ConnectTest* test = r->test;
      ConnectLine(r, "failed");
      delete r;
      ConnectDrop(test);
      return 0;
    }
    case SOCK_EVENT_CONNECTED: {
      auto* r = reinterpret_cast<ConnectRecord*>(static_cast<SockConnectRecord*>(record)->user);
      *userSlot = reinterpret_cast<uintptr_t>(r);
      ConnectLine(r, "succeeded");
      return 0;  // closes at once; the close that follows ends the record
    }
    case SOCK_EVENT_CLOSED: {
      // The close brings no connect record, so the attempt is found through the slot filled in
      // when it connected. An empty slot has nothing to free or to count down.
      auto* r = reinterpret_cast<ConnectRecord*>(*userSlot);
      ExeSocketClose(socket);
      if (!r) return 0;
      ConnectTest* test = r->test;
      delete r;
      ConnectDrop(test);
      return 0;
    }
    default:
      return 0;
  }
}

// Waits for the done event or a cancel; when the wait ends otherwise, `settle`
// asks what is pending to finish, then waits again until it has.
template <typename Settle>
void WaitDone(Settle settle) {
  NetDiagRunState& st = NetDiagState();
  const NetDiagConfig& config = NetDiagGetConfig();
  // The first wait also ends on a cancel. If both events are set, the done event wins and nothing
  // is asked to settle.
  if (NetDiagWaitAny(&st.doneEvent, &st.cancelEvent, config.waitMs) == 0) return;
  // The cancel event is left out here: it is manual and stays set, so it would end each wait at
  // once. The loop leaves only on the done event, because the notices still point at objects on
  // the caller's stack. With the defaults, settling starts after 10 seconds and is repeated each
  // second.
  do {
    settle();
  } while (NetDiagWaitAny(&st.doneEvent, nullptr, config.settleMs) != 0);
}

// ---- External address ------------------------------------------------------------

struct WebTest {
  std::mutex lock;  // the socket word
  NetDiagText* text;
  NetDiagReceive receive;
  HExeSocket socket = nullptr;
  // Tells an open connection from one still being made; only an open one is shut down when
  // settling.
  bool connected = false;
};

int WebNotify(HExeSocket socket, uint32_t event, void* record, uintptr_t* userSlot) {
  switch (event) {
    case SOCK_EVENT_CONNECT_FAILED: {
      auto* test = reinterpret_cast<WebTest*>(static_cast<SockConnectRecord*>(record)->user);
      {
        std::lock_guard<std::mutex> hold(test->lock);
        test->socket = nullptr;  // the socket layer frees it
        test->text->Printf("Connect failed\n");
      }
      // Raised outside the lock, since the waiter may destroy the test and its mutex as soon as it
      // wakes.
      NetDiagState().doneEvent.Set();
      return 0;
    }
    case SOCK_EVENT_CONNECTED: {
      auto* test = reinterpret_cast<WebTest*>(static_cast<SockConnectRecord*>(record)->user);
      *userSlot = reinterpret_cast<uintptr_t>(test);
      std::lock_guard<std::mutex> hold(test->lock);
      test->connected = true;
      // Unlike the connect test, which returns 0 here to close, this one keeps the socket open for
      // the answer.
      return 1;
    }
    case SOCK_EVENT_RECEIVED: {
      auto* test = reinterpret_cast<WebTest*>(*userSlot);
      auto* r = static_cast<SockReceiveRecord*>(record);
      // All bytes count as taken, whether or not the receiver keeps them.
      r->consumed = r->count;
      // Past its bound the answer is refused: stop reading and let the close come.
      return test->receive.Add(r->data, r->count) ? 1 : 0;
    }
    case SOCK_EVENT_CLOSED: {
      auto* test = reinterpret_cast<WebTest*>(*userSlot);
      {
        std::lock_guard<std::mutex> hold(test->lock);
        // The answer is read only here, since the close is what marks its end.
        test->receive.Finish(test->text);
        // Cleared under the same lock as the close, so the settle step cannot shut down a handle
        // that has already been closed.
        test->socket = nullptr;
        ExeSocketClose(socket);
      }
      NetDiagState().doneEvent.Set();
      return 0;
    }
    default:
      return 1;
  }
}

// Compares exactly n bytes and folds only A to Z, independent of the locale. The caller must make
// sure both sides hold n bytes.
bool SameAscii(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

const char* FindAscii(const char* from, const char* end, const char* what) {
  size_t n = strlen(what);
  // Stops when fewer than n bytes remain, which keeps the comparison inside the range. For a
  // 6-byte tag in 10 bytes, offsets 0 to 4 are tried.
  for (const char* p = from; size_t(end - p) >= n; ++p) {
    if (SameAscii(p, what, n)) return p;
  }
  return nullptr;
}

void OnLookup(uintptr_t user, const wchar*, uint32_t count, const SockAddr* addrs) {
  auto* list = reinterpret_cast<std::vector<SockAddr>*>(user);
  // The list is filled before the event is set, because the waiting thread reads it as soon as it
  // wakes. A count of zero leaves it empty, which callers treat as a failed lookup.
  list->assign(addrs, addrs + count);
  NetDiagState().doneEvent.Set();
}

}  // namespace

// ---- Text ----------------------------------------------------------------------------

NetDiagText::NetDiagText() : m_chars(256) {
  m_chars.Reserve(65536);
  // The terminator is there from the start, so Length() gives 0 for a new text instead of wrapping
  // below zero.
  m_chars.Add(0);
}

void NetDiagText::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  StrAppendVprintfA(&m_chars, format, args);
  va_end(args);
}

void NetDiagText::Append(const char* bytes, size_t count) {
  if (!count) return;
  // Takes the terminator off, so the new bytes follow the text directly, and puts it back after
  // them. Appending 3 bytes to "ab" takes the count from 3 to 2, then 5, then 6, for a length of
  // 5.
  m_chars.SetCount(m_chars.Count() - 1);
  m_chars.Append(bytes, uint32_t(count));
  m_chars.Add(0);
}

void NetDiagSection(NetDiagText* text, const char* title) {
  static const char kRule[] =
      "==============================================================================";
  // 78 signs and the terminator.
  static_assert(sizeof kRule == 79);
  text->Printf("\n%s\n= %s\n%s\n", kRule, title, kRule);
}

std::vector<char> NetDiagToCrLf(const char* text, size_t length) {
  std::vector<char> out;
  // Leaves room for one added CR per 16 characters: 1600 characters reserve 1700, enough for 100
  // line ends. Shorter lines only cost a regrowth.
  out.reserve(length + length / 16);
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    // Dropping existing CRs first keeps a CR LF pair from becoming CR CR LF. The result has no
    // terminator.
    if (c == 0 || c == '\r') continue;
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// ---- Events and the mailbox ----------------------------------------------------------

void NetDiagEvent::Set() {
  {
    // The flag changes under the lock that waiters hold while checking, so a set cannot slip
    // between a waiter's check and its sleep.
    std::lock_guard<std::mutex> hold(s_eventLock);
    m_set = true;
  }
  s_eventWake.notify_all();
}

void NetDiagEvent::Reset() {
  std::lock_guard<std::mutex> hold(s_eventLock);
  m_set = false;
}

int NetDiagWaitAny(NetDiagEvent* first, NetDiagEvent* second, uint32_t timeoutMs) {
  std::unique_lock<std::mutex> hold(s_eventLock);
  // Checks and consumes in one step under the lock, so an automatic event releases just one
  // waiter. The first event has priority; when both are set, the second stays set for a later
  // wait.
  auto take = [&]() -> int {
    if (first->m_set) {
      if (!first->m_manual) first->m_set = false;
      return 0;
    }
    if (second && second->m_set) {
      if (!second->m_manual) second->m_set = false;
      return 1;
    }
    return -1;
  };
  int which = take();
  // A timeout of 0 only polls.
  if (which >= 0 || timeoutMs == 0) return which;
  if (timeoutMs == NET_DIAG_NO_LIMIT) {
    s_eventWake.wait(hold, [&] { return (which = take()) >= 0; });
    return which;
  }
  // A fixed deadline, so wakes meant for other events do not lengthen the wait.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  s_eventWake.wait_until(hold, until, [&] { return (which = take()) >= 0; });
  // Still -1 after a timeout. The condition is checked once more at the deadline, so an event set
  // just in time is still taken.
  return which;
}

void NetDiagMailbox::Post(uint32_t message, uintptr_t a, uintptr_t b) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_posts.push_back({message, a, b});
}

bool NetDiagMailbox::Take(NetDiagPost* out) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Also covers the empty queue, where both are 0.
  if (m_next == m_posts.size()) return false;
  *out = m_posts[m_next++];
  // Taken posts stay in the vector until the reader catches up; then both it and the index start
  // over. With three posts, the takes move the index to 1, 2 and 3, and the third clears.
  if (m_next == m_posts.size()) {
    m_posts.clear();
    m_next = 0;
  }
  return true;
}

// ---- Configuration and the table ---------------------------------------------------------

const NetDiagConfig& NetDiagGetConfig() {
  // The lock covers only the check and the fill. Callers read the returned reference without it,
  // so the configuration must not be replaced during a run.
  std::lock_guard<std::mutex> hold(s_configLock);
  if (!s_configSet) {
    s_config = MakeDefaults();
    s_configSet = true;
  }
  return s_config;
}

void NetDiagSetConfig(const NetDiagConfig* config) {
  std::lock_guard<std::mutex> hold(s_configLock);
  // Null only clears the flag; the defaults are built again on the next read.
  s_configSet = config != nullptr;
  if (config) s_config = *config;
}

void NetDiagTestTable(const NetDiagConfig& c, NetDiagTest out[NET_DIAG_STEPS]) {
  // A non-null entry for steps without a host: NetDiagRunTest loops over hosts, so an empty list
  // would skip the step.
  static const char kNone[] = "";
  out[0] = {0, "Gathering adapter settings", NET_DIAG_KIND_COMMAND, "ipconfig /all", {kNone}};
  out[1] = {1, "Detecting network connections", NET_DIAG_KIND_COMMAND, "netstat -n", {kNone}};
  out[2] = {2, "Discovering external address", NET_DIAG_KIND_EXTERNAL_ADDRESS, nullptr,
            {c.addressService}};
  // These entries point into the configuration, which must outlive the table. Four servers fill
  // all but the last of the five slots, and that one stays null to end the list.
  out[3] = {3, "Checking server connectivity", NET_DIAG_KIND_CONNECT, nullptr,
            {c.servers[0], c.servers[1], c.servers[2], c.servers[3]}};
  out[4] = {4, "Tracing network paths", NET_DIAG_KIND_TRACE, nullptr, {c.pathHost}};
  out[5] = {5, "Running DirectX diagnostic", NET_DIAG_KIND_GRAPHICS, nullptr, {kNone}};
}

NetDiagRunState& NetDiagState() {
  static NetDiagRunState state;
  return state;
}

// ---- The run ----------------------------------------------------------------------------

uint32_t NetDiagVersionClass(uint32_t platform, uint32_t major, uint32_t minor) {
  if (platform == 1) return 0;
  if (platform != 2) return 3;
  if (major >= 6) return 3;
  if (major < 5) return 1;
  // Only major version 5 gets this far.
  return minor == 0 ? 2 : 3;
}

uint32_t NetDiagSystemVersionClass() {
  uint16_t word = OsGetVersionWord();
  // The low byte is the major version and the high byte the minor: 0x0105 is 5.1, which gives
  // class 3. With the platform fixed at 2, class 0 cannot come from here.
  return NetDiagVersionClass(2, word & 0xFF, word >> 8);
}

void NetDiagRunTests(NetDiagMailbox* mailbox, NetDiagText* text) {
  text->Printf("Quellbrook diagnostic utility [%u]\n\n", AppGetBuildId());
  // The version this system reports, with the kernel's release as the last text.
  uint16_t word = OsGetVersionWord();
  struct utsname name = {};
  if (uname(&name) != 0) name.release[0] = 0;
  text->Printf("Windows version: %u.%u\nBuild %u\n%s\n\n", unsigned(word & 0xFF),
               unsigned(word >> 8), 0u, name.release);
  const uint32_t versionClass = NetDiagSystemVersionClass();

  NetDiagTest tests[NET_DIAG_STEPS];
  NetDiagTestTable(NetDiagGetConfig(), tests);
  NetDiagRunState& st = NetDiagState();
  for (uint32_t step = 0; step < NET_DIAG_STEPS && !st.cancel; ++step) {
    // The loop index is posted as the step number, so the table's order must match it.
    EDASSERTMSG(tests[step].step == step, "NetDiagRunTests: the table is out of step order");
    if (mailbox) mailbox->Post(NET_DIAG_MSG_STEP, step, 0);
    NetDiagSection(text, tests[step].title);
    uint32_t start = TimeGetRealMs();
    NetDiagRunTest(text, tests[step], versionClass);
    text->Printf("Completed in %3.2f seconds\n\n", double(TimeGetRealMs() - start) * 0.001);
    // Posted even when a cancel cut the step short; the loop condition then ends the run.
    if (mailbox) mailbox->Post(NET_DIAG_MSG_STEP, step, 1);
  }
}

void NetDiagRunTest(NetDiagText* text, const NetDiagTest& test, uint32_t versionClass) {
  NetDiagRunState& st = NetDiagState();
  for (const char* const* host = test.hosts; *host && !st.cancel; ++host) {
    switch (test.kind) {
      case NET_DIAG_KIND_GRAPHICS:
        NetDiagDxDiag(text);
        break;
      case NET_DIAG_KIND_EXTERNAL_ADDRESS:
        NetDiagExternalAddress(text, *host);
        break;
      case NET_DIAG_KIND_CONNECT:
        NetDiagConnectTest(text, *host);
        break;
      case NET_DIAG_KIND_TRACE:
        NetDiagTrace(text, *host, versionClass);
        break;
      case NET_DIAG_KIND_COMMAND: {
        // Falls back to the table's own command when this system has no counterpart for it.
        const char* tool = NetDiagToolFor(test.command);
        char line[520];
        StrPrintfA(line, sizeof line, "%s %s", tool ? tool : test.command, *host);
        NetDiagExec(line, text, &st.cancelEvent);
        break;
      }
    }
  }
}

void NetDiagResolve(const char* host, std::vector<SockAddr>* list, uint32_t port) {
  list->clear();
  wchar wide[NET_DIAG_HOST_CHARS + 1];
  OsAnsiToWide(wide, host, int(CountOf(wide)));
  // Ends the name even if the conversion filled the whole buffer.
  wide[NET_DIAG_HOST_CHARS] = 0;
  uint32_t key = 0;
  // The answer is written through the pointer to the list, so this function must not return before
  // OnLookup has run. An answer that comes before the wait begins is not lost, because the event
  // stays set until taken.
  ExeAddrLookup(&key, OnLookup, wide, port, reinterpret_cast<uintptr_t>(list));
  // A cancelled lookup still answers once, with no addresses, unless its
  // answer came first.
  WaitDone([key] { ExeAddrCancel(OnLookup, key); });
}

void NetDiagConnectTest(NetDiagText* text, const char* host) {
  const NetDiagConfig& config = NetDiagGetConfig();
  std::vector<SockAddr> addrs;
  // The port given here is only a starting value; each attempt sets its own below.
  NetDiagResolve(host, &addrs, config.connectPorts[0]);
  if (addrs.empty()) return text->Printf("%s - address lookup failed\n", host);

  ConnectTest test;
  test.text = text;
  text->Printf("%s\n", host);
  for (uint32_t port : config.connectPorts) {
    for (const SockAddr& addr : addrs) {
      // Holds its own copy of the address, so setting the port leaves the list unchanged for the
      // next port.
      auto* record = new ConnectRecord{&test, addr};
      SockAddrSetPort(port, &record->addr);
      // Counted before the connect starts, since its notice may arrive before the call returns.
      test.pending.fetch_add(1);
      HExeSocket socket = nullptr;
      uint32_t error = ExeSocketConnect(&socket, &record->addr, ConnectNotify,
                                        reinterpret_cast<uintptr_t>(record), nullptr, 0, 0, 0);
      if (!socket) {
        // No socket could be made, so no notice follows: the attempt failed here.
        (void)error;
        ConnectLine(record, "failed");
        delete record;
        ConnectDrop(&test);
      }
    }
  }
  // Gives up the starter's hold. If all attempts have already ended, this drop is the one that
  // sets the done event.
  ConnectDrop(&test);
  WaitDone([] { ExeSocketRecheck(ConnectNotify, 0); });
}

void NetDiagExternalAddress(NetDiagText* text, const char* host) {
  std::vector<SockAddr> addrs;
  NetDiagResolve(host, &addrs, NetDiagGetConfig().webPort);
  if (addrs.empty()) return text->Printf("%s - address lookup failed\n", host);

  // "Connection: close": the answer ends with the server's close, which the
  // test waits for.
  char request[1024];
  uint32_t length = uint32_t(StrPrintfA(
      request, sizeof request, "GET /index.html HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n",
      host));
  WebTest test;
  test.text = text;
  {
    // Held across the connect so that a notice on another thread cannot clear the socket word
    // before the call has stored it.
    std::lock_guard<std::mutex> hold(test.lock);
    ExeSocketConnect(&test.socket, &addrs[0], WebNotify, reinterpret_cast<uintptr_t>(&test),
                     request, length, 0, 0);
    if (!test.socket) {
      text->Printf("Connect failed\n");
      return;
    }
  }
  // A server that keeps the connection open is shut down after the wait, so
  // that its close arrives.
  WaitDone([&test] {
    // Called before taking the lock: WebNotify takes the same lock, which is not recursive.
    ExeSocketRecheck(WebNotify, 0);
    std::lock_guard<std::mutex> hold(test.lock);
    if (test.socket && test.connected) ExeSocketShutdown(test.socket, 1);
  });
}

void NetDiagTrace(NetDiagText* text, const char* host, uint32_t versionClass) {
  std::vector<SockAddr> addrs;
  NetDiagResolve(host, &addrs, NetDiagGetConfig().webPort);
  if (addrs.empty()) return text->Printf("%s - address lookup failed\n", host);

  const char* command = NetDiagTraceCommand(versionClass);
  const char* tool = NetDiagToolFor(command);
  // Each output is allocated on its own, so the pointer a running thread writes through stays
  // valid when this vector grows.
  std::vector<std::unique_ptr<NetDiagText>> outputs;
  std::vector<HExeThread> threads;
  for (const SockAddr& addr : addrs) {
    wchar where[32];
    ExeAddrFormat(&addr, where, 32, EXE_ADDR_FORM_IP);
    char line[520];
    StrPrintfA(line, sizeof line, "%s %S", tool ? tool : command, where);
    outputs.push_back(std::make_unique<NetDiagText>());
    threads.push_back(NetDiagExecAsync(line, outputs.back().get(), &NetDiagState().cancelEvent));
  }
  // All traces run at once; their outputs stay apart, in address order.
  for (size_t i = 0; i < threads.size(); ++i) {
    // The output may be read only once its thread has ended. A null handle has no thread to wait
    // for, but its output holds the failure line and is still appended.
    if (threads[i]) ExeThreadWait(threads[i]);
    text->Append(outputs[i]->Str(), outputs[i]->Length());
  }
}

void NetDiagDxDiag(NetDiagText* text) {
  // The graphics report tool of the system this log was made for has no
  // counterpart here; the section stays so that logs keep their shape.
  text->Printf("The graphics report is not available on this system.\n");
}

// ---- Receive text of the external address ------------------------------------------

bool NetDiagReceive::Add(const uint8_t* data, size_t count) {
  // A refusal is final: later data is refused too, even if it would fit.
  if (m_overflow) return false;
  // The stored size never exceeds the limit, so this subtraction cannot wrap, while adding the
  // count to the size could. With 65000 bytes held, 536 more just fit and 537 are refused.
  if (count > NET_DIAG_RECEIVE_LIMIT - m_bytes.size()) {
    m_overflow = true;
    // What was kept is dropped as well, so a cut-off page is never searched for an address.
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    return false;
  }
  m_bytes.insert(m_bytes.end(), data, data + count);
  return true;
}

void NetDiagReceive::Finish(NetDiagText* text) const {
  if (!m_overflow && !m_bytes.empty()) {
    const char* begin = m_bytes.data();
    const char* end = begin + m_bytes.size();
    const char* open = FindAscii(begin, end, "<body>");
    // The search starts after the 6 characters of the opening tag, so a closing tag before it does
    // not count.
    const char* close = open ? FindAscii(open + 6, end, "</body>") : nullptr;
    if (close) {
      // The bytes are not terminated, so the length is passed along. For "<BODY>hello</body>" the
      // closing tag is at 11, and 11 - 6 prints 5 characters.
      text->Printf("%.*s\n\n", int(close - (open + 6)), open + 6);
      return;
    }
  }
  text->Printf("Invalid http response\n");
}
