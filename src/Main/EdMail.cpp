// The crash mail: the report, the player's notes and a reply address sent over
// SMTP to the bug-report relay. Every network step is bounded by one deadline,
// so the mail thread always ends by itself.
#include "Base/rtl/StrApi.h"
#include "Base/rtl/WaitApi.h"
#include "Host/Crash/HostCrashApi.h"
#include "Main/EdApi.h"
#include "Main/EdReportInternal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Used when the relay text has no ":port" part, or when the port it gives is 0 or above 65535.
constexpr uint32_t kDefaultPort = 25;
constexpr size_t kReplyBuffer = 1461;
// SMTP allows 998 characters before CR LF; longer lines are broken.
constexpr size_t kMaxLine = 998;

// The relay is left to the installation: this default names no real host, so
// nothing is mailed until the settings name the relay.
struct Settings {
  char relay[256] = "bugs.quellbrook.invalid:6112";
  char sender[ED_ADDRESS_BYTES] = "crash@quellbrook.invalid";
  char recipients[512] = "bugs@quellbrook.invalid";
  char domain[128] = "client.quellbrook.invalid";
  uint32_t timeLimitMs = ED_MAIL_TIME_LIMIT_MS;
  char reply[ED_ADDRESS_BYTES] = "";
};
// Guards s_settings. EdMailReport copies the settings under it once per mail, so a later change
// does not reach a mail already under way.
std::mutex s_settingsLock;
Settings s_settings;

// The mail's parameter block, kept in the tail of the report buffer.
struct MailParams {
  // Points at the start of the same buffer whose tail holds this block, so that buffer must
  // outlive the mail.
  const char* report;
  uint32_t port;
  char relayHost[128];
  char reply[ED_ADDRESS_BYTES];
  char subject[512];
  char notes[1554];
};

// The monotonic clock keeps a change of the wall clock from moving a deadline that is already set.
uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

int MsLeft(uint64_t deadline) {
  // Compared before subtracting, because the unsigned difference would wrap once the deadline has
  // passed. The callers take 0 as out of time.
  uint64_t now = NowMs();
  return now >= deadline ? 0 : int(deadline - now);
}

}  // namespace

// One mail in progress. EdMailReport creates it and frees it itself when it runs the mail directly
// or cannot start the thread; otherwise the job belongs to the caller until EdMailWait returns
// true.
struct EdMailJob {
  MailParams* params;
  Settings settings;
  uint64_t deadline;
  pthread_t thread;
  // Set to 1 as the thread's last access to the job. exitCode is written before it, so whoever
  // reads 1 here also sees the final code.
  std::atomic<int> done;
  uint32_t exitCode;
};

namespace {

// A line-by-line SMTP exchange over a non-blocking socket, with one deadline shared by its sends
// and waits. It does not own fd; RunMail closes it.
class Session {
 public:
  Session(int fd, uint64_t deadline) : fd_(fd), deadline_(deadline) {}

  bool Send(const char* data, size_t len) {
    while (len) {
      pollfd p{fd_, POLLOUT, 0};
      int left = MsLeft(deadline_);
      if (left == 0 || poll(&p, 1, left) <= 0) return false;
      // send may take just part of the data, so the loop advances by what went out and polls again
      // with the time still left. MSG_NOSIGNAL turns a closed connection into an error return
      // instead of a SIGPIPE that could end the process.
      ssize_t n = send(fd_, data, len, MSG_NOSIGNAL);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return false;
      data += n;
      len -= size_t(n);
    }
    return true;
  }
  bool Send(const char* text) { return Send(text, strlen(text)); }

  // Waits for a reply line that matches the 4-character pattern ('?' matches
  // any character). Continuation lines ("250-") and other text are passed
  // over; a final reply with another code is a refusal.
  bool Await(const char* pattern) {
    for (;;) {
      while (char* eol = static_cast<char*>(memchr(buf_, '\n', used_))) {
        size_t lineLen = size_t(eol - buf_) + 1;
        // Set when this line is the tail of an overlong one whose head was already judged; it must
        // not be taken for a new reply.
        bool skip = skipping_;
        skipping_ = false;
        char head[4];
        // The line end is not counted: "250 OK\r\n" has lineLen 8 and textLen 6, and a bare "\n"
        // ending works too.
        size_t textLen = lineLen - 1 - (lineLen >= 2 && eol[-1] == '\r');
        // The head is saved first because the memmove below overwrites the start of the buffer.
        memcpy(head, buf_, textLen < 4 ? textLen : 4);
        if (textLen == 3) head[3] = ' ';  // "250" alone is a final reply
        memmove(buf_, buf_ + lineLen, used_ - lineLen);
        used_ -= lineLen;
        if (skip || textLen < 3) continue;
        if (Matches(head, pattern, textLen)) return true;
        if (IsFinalReply(head, textLen)) return false;
      }
      if (used_ == sizeof buf_) {
        // A line longer than the buffer: its head is judged, the rest skipped.
        bool match = !skipping_ && Matches(buf_, pattern, used_);
        bool final = !skipping_ && IsFinalReply(buf_, used_);
        // Emptying the buffer also keeps the recv below from being called with no room, where its
        // 0 result would look like a closed connection.
        used_ = 0;
        skipping_ = true;
        if (match) return true;
        if (final) return false;
      }
      pollfd p{fd_, POLLIN, 0};
      int left = MsLeft(deadline_);
      if (left == 0 || poll(&p, 1, left) <= 0) return false;
      ssize_t n = recv(fd_, buf_ + used_, sizeof buf_ - used_, 0);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return false;  // closed or failed before the reply
      used_ += size_t(n);
    }
  }

 private:
  static bool Matches(const char* head, const char* pattern, size_t len) {
    if (len < 4) return false;
    for (int i = 0; i < 4; ++i) {
      if (pattern[i] != '?' && pattern[i] != head[i]) return false;
    }
    return true;
  }
  // Three digits followed by a space end a reply; a '-' in the fourth place marks a continuation,
  // so such a line is not final.
  static bool IsFinalReply(const char* head, size_t len) {
    return len >= 4 && head[0] >= '1' && head[0] <= '5' && head[1] >= '0' && head[1] <= '9' &&
           head[2] >= '0' && head[2] <= '9' && head[3] == ' ';
  }

  int fd_;
  uint64_t deadline_;
  char buf_[kReplyBuffer];
  size_t used_ = 0;
  bool skipping_ = false;
};

// Writes message text: every line ends in CR LF, a line that starts with '.'
// gets a second one, and no line passes the SMTP limit.
class BodyWriter {
 public:
  explicit BodyWriter(Session* s) : s_(s) {}

  void Text(const char* text) {
    for (const char* p = text; *p && ok_; ++p) {
      char c = *p;
      if (c == '\r' || c == '\n') {
        if (c == '\r' && p[1] == '\n') ++p;
        EndLine();
        continue;
      }
      // The break waits for the 999th character, so a line of exactly 998 followed by CR LF gains
      // no empty line after it.
      if (lineLen_ == kMaxLine) EndLine();
      // Without the doubling, a text line holding a lone "." would end the mail early. ".end" goes
      // out as "..end", and the added dot is not counted in lineLen_.
      if (lineLen_ == 0 && c == '.') Put('.');
      Put(c);
      ++lineLen_;
    }
  }

  // Call once, after the last Text. An unfinished line is closed first so that the final dot
  // stands on its own line, and Raw writes that dot without doubling it.
  bool Finish() {
    if (lineLen_) EndLine();
    Raw(".\r\n");
    Flush();
    return ok_;
  }

 private:
  void EndLine() {
    Raw("\r\n");
    lineLen_ = 0;
  }
  void Raw(const char* text) {
    while (*text) Put(*text++);
  }
  void Put(char c) {
    if (used_ == sizeof out_) Flush();
    out_[used_++] = c;
  }
  void Flush() {
    // After a failed send the text is dropped, but used_ is still reset, so Put has room and
    // callers need to check just the result of Finish.
    if (ok_ && used_) ok_ = s_->Send(out_, used_);
    used_ = 0;
  }

  Session* s_;
  char out_[4096];
  size_t used_ = 0;
  size_t lineLen_ = 0;
  bool ok_ = true;
};

// Tries the host's IPv4 addresses in turn and returns the first connected socket, which the caller
// must close, or -1. The attempts share the deadline, so a slow address leaves less time for the
// next.
int Connect(const char* host, uint32_t port, uint64_t deadline) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  char service[16];
  snprintf(service, sizeof service, "%u", port);
  addrinfo* list = nullptr;
  if (getaddrinfo(host, service, &hints, &list) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    bool ok = connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    if (!ok && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int left = MsLeft(deadline);
      int err = 0;
      socklen_t errLen = sizeof err;
      // A writable socket means just that the attempt has ended; SO_ERROR tells whether it
      // succeeded.
      ok = left > 0 && poll(&p, 1, left) == 1 &&
           getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) == 0 && err == 0;
    }
    if (!ok) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(list);
  return fd;
}

// Runs the SMTP dialogue and returns 0 on success, 1 on failure. Each step is chained through ok,
// so after the first failure nothing more is sent and control still reaches close.
uint32_t RunMail(EdMailJob* job) {
  const MailParams& m = *job->params;
  const Settings& s = job->settings;
  int fd = Connect(m.relayHost, m.port, job->deadline);
  if (fd < 0) return 1;
  Session session(fd, job->deadline);
  bool ok = m.port == kDefaultPort || session.Send("\n");
  auto line = [&](const char* a, const char* b, const char* c) {
    ok = ok && session.Send(a) && session.Send(b) && session.Send(c);
  };
  ok = ok && session.Await("2?? ");
  line("helo ", s.domain, "\r\n");
  ok = ok && session.Await("2?? ");
  line("mail from:<", s.sender, ">\r\n");
  // Splits the list at ';'. The Await inside the loop reads the reply to the command before it:
  // the first pass takes the answer to "mail from", later passes that of the previous "rcpt to".
  // The Await after the loop takes the last one.
  for (const char* p = s.recipients; ok && *p;) {
    while (*p == ' ') ++p;
    const char* end = strchr(p, ';');
    size_t len = end ? size_t(end - p) : strlen(p);
    // Empty entries, as from ";;" or a trailing ';', are skipped without waiting for a reply,
    // since no command was sent for them.
    if (len) {
      char to[ED_ADDRESS_BYTES];
      snprintf(to, sizeof to, "%.*s", int(len), p);
      ok = ok && session.Await("2?? ");
      line("rcpt to:<", to, ">\r\n");
    }
    p += len + (end != nullptr);
  }
  ok = ok && session.Await("2?? ");
  ok = ok && session.Send("data\r\n");
  ok = ok && session.Await("354 ");
  if (ok) {
    char head[2048];
    snprintf(head, sizeof head,
             "From: %s <%s>\r\nTo: %s\r\nSubject: %s\r\n"
             "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\n",
             s.sender, s.sender, s.recipients, m.subject);
    BodyWriter body(&session);
    body.Text(head);
    body.Text(m.report);
    body.Text("\r\n*--> Email from <--*\r\n");
    body.Text(m.reply);
    body.Text("\r\n\r\n");
    body.Text(m.notes);
    body.Text("\r\n");
    ok = body.Finish();
  }
  // The relay has taken the mail only once it answered the final dot.
  ok = ok && session.Await("2?? ");
  ok = ok && session.Send("quit\r\n");
  close(fd);
  return ok ? 0 : 1;
}

void* MailThread(void* arg) {
  auto* job = static_cast<EdMailJob*>(arg);
  job->exitCode = RunMail(job);
  job->done.store(1);
  return nullptr;
}

// Copies at most size - 1 bytes, replacing line breaks: the text goes into a
// mail header.
void CopyHeaderText(char* out, const char* in, size_t size) {
  // A null input gives an empty string, and size must be at least 1 for the terminator. Each break
  // character becomes its own space, so "a\r\nb" turns into "a", two spaces and "b".
  size_t i = 0;
  for (; in && in[i] && i + 1 < size; ++i) out[i] = in[i] == '\r' || in[i] == '\n' ? ' ' : in[i];
  out[i] = 0;
}

EdMailJob* NewJob() {
  auto* job = static_cast<EdMailJob*>(HostCrashReserve(sizeof(EdMailJob)));
  // The reserve hands out raw memory, so the job is constructed in place. The empty parentheses
  // also zero the members without initialisers, done among them.
  if (job) new (job) EdMailJob();
  return job;
}

void FreeJob(EdMailJob* job) {
  // Mirrors NewJob: the destructor is run by hand, then the block goes back with the size it was
  // reserved with.
  job->~EdMailJob();
  HostCrashRelease(job, sizeof(EdMailJob));
}

}  // namespace

// A null text leaves that setting as it is, whereas a time limit of 0 restores the default.
void EdSetMailSettings(const char* relay, const char* sender, const char* recipients,
                       const char* greetingDomain, uint32_t timeLimitMs) {
  std::lock_guard<std::mutex> hold(s_settingsLock);
  Settings& s = s_settings;
  if (relay) StrCopyA(s.relay, relay, sizeof s.relay);
  if (sender) CopyHeaderText(s.sender, sender, sizeof s.sender);
  if (recipients) CopyHeaderText(s.recipients, recipients, sizeof s.recipients);
  if (greetingDomain) CopyHeaderText(s.domain, greetingDomain, sizeof s.domain);
  s.timeLimitMs = timeLimitMs ? timeLimitMs : ED_MAIL_TIME_LIMIT_MS;
}

void EdSetReplyAddress(const wchar* address) {
  char utf8[ED_ADDRESS_BYTES];
  // A null address clears the stored one, and mails then carry the sender as reply address. The
  // conversion is done before the lock is taken to keep the hold short.
  StrUtf16ToUtf8(utf8, address ? address : u"", sizeof utf8);
  std::lock_guard<std::mutex> hold(s_settingsLock);
  CopyHeaderText(s_settings.reply, utf8, sizeof s_settings.reply);
}

// With thread null the mail runs on the caller's thread and the result is that of the mail.
// Otherwise 0 means just that the thread has started; the report buffer must then stay valid and
// untouched until EdMailWait returns true.
uint32_t EdMailReport(const char* programName, const char* kind, const char* file, unsigned line,
                      const char* notes, size_t reportSize, char* reportText, bool includeReply,
                      EdMailJob** thread) {
  if (thread) *thread = nullptr;
  // Aligning the block down to 8 can cost up to 7 bytes, so the extra 16 leave at least 9 in front
  // of it for the report and its terminator.
  if (!reportText || reportSize < sizeof(MailParams) + 16) return 1;
  EdMailJob* job = NewJob();
  if (!job) return 1;
  {
    // Does not wait for the lock, whose holder may be unable to release it during a crash. If it
    // is taken, the job keeps the defaults from the Settings initialisers.
    std::unique_lock<std::mutex> hold(s_settingsLock, std::try_to_lock);
    if (hold.owns_lock()) job->settings = s_settings;
  }
  const Settings& s = job->settings;
  job->deadline = NowMs() + s.timeLimitMs;

  // The block goes into the buffer's tail; the report ends before it.
  uintptr_t end = reinterpret_cast<uintptr_t>(reportText) + reportSize;
  auto* m = reinterpret_cast<MailParams*>((end - sizeof(MailParams)) & ~uintptr_t(7));
  // Ends a report that runs as far as the block; whatever text lay beyond this point is
  // overwritten by the parameters.
  reinterpret_cast<char*>(m)[-1] = 0;
  memset(static_cast<void*>(m), 0, sizeof *m);
  m->report = reportText;
  job->params = m;

  // "bugs.quellbrook.invalid:6112" gives a host of 23 characters and port 6112.
  const char* colon = strrchr(s.relay, ':');
  size_t hostLen = colon ? size_t(colon - s.relay) : strlen(s.relay);
  snprintf(m->relayHost, sizeof m->relayHost, "%.*s", int(hostLen), s.relay);
  m->port = colon ? StrToUintA(colon + 1, nullptr, 10) : kDefaultPort;
  if (m->port == 0 || m->port > 65535) m->port = kDefaultPort;

  StrCopyA(m->reply, includeReply && s.reply[0] ? s.reply : s.sender, sizeof m->reply);
  bool hasNotes = notes && notes[0];
  const char* base = file ? file : "";
  // Keeps the part after the last separator of either kind: "src/Main/EdMail.cpp" becomes
  // "EdMail.cpp".
  for (const char* p = base; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  char subject[sizeof m->subject];
  // For example "Error:assert Client (a.cpp:12) (notes)". It is built in a local buffer and then
  // copied with line breaks replaced, since a break would end the Subject header.
  snprintf(subject, sizeof subject, "Error:%s %s (%s:%u)%s", kind ? kind : "",
           programName ? programName : "", base, line, hasNotes ? " (notes)" : "");
  CopyHeaderText(m->subject, subject, sizeof m->subject);
  if (hasNotes) {
    snprintf(m->notes, sizeof m->notes, "User notes:\r\n%.*s\r\n", int(ED_NOTES_UTF8_BYTES),
             notes);
  }

  if (!thread) {
    uint32_t code = RunMail(job);
    FreeJob(job);
    return code;
  }
  if (pthread_create(&job->thread, nullptr, MailThread, job) != 0) {
    FreeJob(job);
    return 1;
  }
  *thread = job;
  return 0;
}

// On false the job is still alive and may be waited for again. On true it has been joined and
// freed, so the pointer must not be used afterwards.
bool EdMailWait(EdMailJob* job, uint32_t timeoutMs, uint32_t* exitCode) {
  if (!WaitUntil([job] { return job->done.load(); }, WaitEvery(10), timeoutMs)) return false;
  pthread_join(job->thread, nullptr);
  if (exitCode) *exitCode = job->exitCode;
  FreeJob(job);
  return true;
}

uint32_t EdMailTimeLimitMs() {
  std::lock_guard<std::mutex> hold(s_settingsLock);
  return s_settings.timeLimitMs;
}
