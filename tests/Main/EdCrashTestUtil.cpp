/*
 * Gives a crash test a folder where its dying child leaves a report, and a mail relay for the
 * child to talk to. Parent and child build the same path from an environment variable and the
 * running test's name; the child directs its report there and the parent reads it afterwards. The
 * relay serves one connection on its own thread, recording what arrives and answering from a
 * script. That thread writes the transcript and the early flag without a lock, so read them only
 * after Transcript() or Stop() has joined it.
 */
#include "EdCrashTestUtil.h"

#include "Main/EdApi.h"
#include "Platform/Exe/ExeThreadApi.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

std::string CrashTestDir() {
  const char* env = getenv("XQ_TEST_CRASH_DIR");
  std::string dir;
  if (env) {
    dir = env;
  } else {
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/xq-crash-XXXXXX";
    if (!mkdtemp(tmpl)) ADD_FAILURE() << "mkdtemp";
    dir = tmpl;
    setenv("XQ_TEST_CRASH_DIR", dir.c_str(), 1);
  }
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  dir += "/";
  dir += info ? info->name() : "none";
  return dir;
}

void CrashTestUseDir() {
  std::string dir = CrashTestDir();
  std::u16string wide(dir.begin(), dir.end());
  ExeSetReportDir(wide.c_str());
  EdGatherCrashFacts();
}

void CrashTestRemoveLog() { unlink((CrashTestDir() + "/Quellbrook.log").c_str()); }

std::string CrashTestReadLog() {
  std::ifstream in(CrashTestDir() + "/Quellbrook.log", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Read once, by the parent: the folders go with it.
  CrashTestRemoveLog();
  // rmdir removes only empty folders: the log goes first, then the test's folder, then the shared
  // one above it.
  rmdir(CrashTestDir().c_str());
  rmdir(getenv("XQ_TEST_CRASH_DIR"));
  return text.str();
}

SmtpRelay::SmtpRelay(SmtpScript script) : script_(std::move(script)) {
  listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  // Port 0 lets the system pick a free port, which getsockname reads back. Listening starts before
  // the thread does, so a client can connect as soon as the constructor returns.
  if (bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 4) != 0 ||
      getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ADD_FAILURE() << "relay socket";
  }
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

SmtpRelay::~SmtpRelay() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  // Closed only after the join, because Serve() polls this socket.
  close(listen_);
}

std::string SmtpRelay::Transcript() {
  if (thread_.joinable()) thread_.join();
  return received_;
}

std::string SmtpRelay::Stop() {
  stop_.store(true);
  return Transcript();
}

void SmtpRelay::Serve() {
  pollfd p{listen_, POLLIN, 0};
  // Wakes every 50 ms to look at stop_, so Stop() works even if no client ever connects.
  while (poll(&p, 1, 50) == 0) {
    if (stop_.load()) return;
  }
  int fd = accept(listen_, nullptr, nullptr);
  if (fd < 0) return;
  auto say = [&](const std::string& text) {
    // Starts before the closing CRLF, so a match means several lines. "250-a\r\n250 b\r\n" has 14
    // bytes: the search starts at 11 and finds 5, so 7 bytes go out before the pause and 7 after
    // it.
    size_t last = text.rfind("\r\n", text.size() - 3);
    if (last != std::string::npos) {
      send(fd, text.data(), last + 2, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(script_.pauseMs));
      // Anything but the wake-up LF before the final line is too early.
      char peek[64];
      // Peeking leaves the bytes for the main loop to record; with nothing waiting, got is -1 and
      // the check is skipped.
      ssize_t got = recv(fd, peek, sizeof peek, MSG_PEEK | MSG_DONTWAIT);
      for (ssize_t i = 0; i < got; ++i) early_ = early_ || peek[i] != '\n';
      send(fd, text.data() + last + 2, text.size() - last - 2, MSG_NOSIGNAL);
    } else {
      send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    }
  };
  if (!script_.silent) say(script_.greeting);
  bool inData = false;
  size_t lineStart = 0;
  char buf[4096];
  for (;;) {
    pollfd q{fd, POLLIN, 0};
    int ready = poll(&q, 1, 50);
    if (ready == 0) {
      if (stop_.load()) break;
      continue;
    }
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    received_.append(buf, size_t(n));
    if (script_.silent) continue;
    size_t eol;
    bool closed = false;
    // One read may hold several lines or part of one; lineStart stays at an unfinished line until
    // its CRLF arrives.
    while (!closed && (eol = received_.find("\r\n", lineStart)) != std::string::npos) {
      std::string line = received_.substr(lineStart, eol - lineStart);
      lineStart = eol + 2;
      if (line.size() && line[0] == '\n') line.erase(0, 1);  // the wake-up byte
      if (inData) {
        // Message text gets no reply until the lone dot.
        if (line != ".") continue;
        inData = false;
        if (script_.dropAfterData) {
          closed = true;
        } else {
          say("250 queued\r\n");
        }
      } else if (line.rfind("helo ", 0) == 0) {
        say(script_.heloReply);
      } else if (line.rfind("rcpt to:", 0) == 0) {
        say(script_.rcptReply);
      } else if (line == "data") {
        inData = true;
        say("354 go ahead\r\n");
      } else if (line == "quit") {
        say("221 bye\r\n");
      } else {
        say("250 ok\r\n");
      }
    }
    if (closed) break;
  }
  close(fd);
}
