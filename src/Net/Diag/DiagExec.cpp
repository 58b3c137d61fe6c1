// The diagnostic's command runner: a system tool started with its standard
// output and error captured into the log text, whole lines at a time.
#include "Base/rtl/LogApi.h"
#include "Main/EdApi.h"
#include "Net/Diag/NetDiagInternal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The diagnostic's commands and what runs in their place here. The log shows
// the command actually run.
struct ToolRow {
  const char* command;
  const char* tool;
};
constexpr ToolRow kTools[] = {
    {"ipconfig /all", "ip address show"},
    {"netstat -n", "netstat -n"},
    {"tracert -w 500", "tracepath -n"},
    {"pathping -w 500 -q 3", "tracepath -n"},
    {"pathping -w 500 -q 3 -4", "tracepath -4 -n"},
};

// The trace command by version class: the first row whose bounds hold it.
struct TraceRow {
  const char* command;
  uint32_t low, high;
};
constexpr TraceRow kTraces[] = {
    {"tracert -w 500", 0, 1},
    {"pathping -w 500 -q 3", 2, 2},
    {"pathping -w 500 -q 3 -4", 3, 3},
};

constexpr size_t kReadBytes = 8192;
constexpr size_t kErrorTextBytes = 128;

// "<step>() failed <number>\n<the system's text>": the system's text ends its
// own line, as the messages of the system this log was made for do.
void FailureLine(NetDiagText* text, const char* step, int error) {
  char message[kErrorTextBytes];
  StrPrintfA(message, sizeof message, "%s\n", strerror(error));
  text->Printf("%s() failed %u\n%s", step, unsigned(error), message);
}

// What the two readers of one tool share.
struct Capture {
  std::mutex lock;
  NetDiagText* text;
  size_t kept = 0;
  bool cut = false;

  void Take(const char* bytes, size_t count) {
    std::lock_guard<std::mutex> hold(lock);
    if (cut) return;
    if (count > NET_DIAG_OUTPUT_LIMIT - kept) {
      // The rest is read and dropped, so the tool is never blocked on a full pipe.
      cut = true;
      text->Printf("(output cut after %u bytes)\n", unsigned(kept));
      return;
    }
    text->Append(bytes, count);
    kept += count;
  }
};

struct Reader {
  Capture* capture;
  int fd;
};

// Reads the pipe to its end; everything up to the last line feed of what is
// buffered goes to the text at once, the rest waits for its line's end, a
// full buffer without one goes whole.
uint32_t ReaderThread(ExeThreadRec* thread) {
  auto* reader = static_cast<Reader*>(thread->data);
  char buffer[kReadBytes];
  size_t fill = 0;
  for (;;) {
    ssize_t n = read(reader->fd, buffer + fill, sizeof buffer - fill);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    fill += size_t(n);
    size_t end = fill;
    while (end > 0 && buffer[end - 1] != '\n') --end;
    if (end == 0 && fill == sizeof buffer) end = fill;
    if (end == 0) continue;
    reader->capture->Take(buffer, end);
    memmove(buffer, buffer + end, fill - end);
    fill -= end;
  }
  if (fill) reader->capture->Take(buffer, fill);
  close(reader->fd);
  return 0;
}

void CloseFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

std::vector<std::string> SplitWords(const char* line) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = line;; ++p) {
    if (*p == 0 || *p == ' ' || *p == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == 0) break;
    } else {
      word += *p;
    }
  }
  return words;
}

struct AsyncRecord {
  std::string commandLine;
  NetDiagText* text;
  NetDiagEvent* cancel;
};

uint32_t ExecThread(ExeThreadRec* thread) {
  auto* record = static_cast<AsyncRecord*>(thread->data);
  NetDiagExec(record->commandLine.c_str(), record->text, record->cancel);
  delete record;
  return 0;
}

}  // namespace

const char* NetDiagToolFor(const char* command) {
  for (const ToolRow& row : kTools) {
    if (strcmp(row.command, command) == 0) return row.tool;
  }
  return nullptr;
}

const char* NetDiagTraceCommand(uint32_t versionClass) {
  for (const TraceRow& row : kTraces) {
    if (versionClass >= row.low && versionClass <= row.high) return row.command;
  }
  EDASSERTMSG(false, "NetDiagTraceCommand: no trace command for the version class");
  return kTraces[0].command;
}

void NetDiagExec(const char* commandLine, NetDiagText* text, NetDiagEvent* cancel) {
  text->Printf("*--> %s <--*\n", commandLine);
  std::vector<std::string> words = SplitWords(commandLine);
  if (words.empty()) return FailureLine(text, "Exec", ENOENT);

  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    FailureLine(text, "CreatePipe", errno);
    for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) CloseFd(fd);
    return;
  }

  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // A group of its own, so that a cancel reaches whatever the tool started
  // and the pipes reach their end.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The tool sees the end of its input at once.
  for (int* fd : {&in[0], &in[1], &out[1], &err[1]}) CloseFd(fd);
  if (spawned != 0) {
    FailureLine(text, "Exec", spawned);
    CloseFd(&out[0]);
    CloseFd(&err[0]);
    return;
  }

  Capture capture;
  capture.text = text;
  Reader readers[2] = {{&capture, out[0]}, {&capture, err[0]}};
  HExeThread threads[2] = {};
  for (int i = 0; i < 2; ++i) {
    threads[i] = ExeThreadCreate(ReaderThread, &readers[i], u"Reader");
    if (!threads[i]) {
      FailureLine(text, "ThreadCreate", EAGAIN);
      CloseFd(&readers[i].fd);
    }
  }

  bool terminated = false;
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, cancel ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) {
      text->Printf("'%s' failed to end\n", commandLine);
      kill(-pid, SIGKILL);
      terminated = true;
      break;
    }
    if (cancel && NetDiagWaitAny(cancel, nullptr, 10) == 0) {
      kill(-pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      terminated = true;
      break;
    }
  }
  for (HExeThread thread : threads) {
    if (thread) ExeThreadWait(thread);
  }
  if (terminated) return;
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (code != 0) text->Printf("'%s' exit code %d", commandLine, code);
}

HExeThread NetDiagExecAsync(const char* commandLine, NetDiagText* text, NetDiagEvent* cancel) {
  auto* record = new AsyncRecord{commandLine, text, cancel};
  HExeThread thread = ExeThreadCreate(ExecThread, record, u"Exec");
  if (!thread) {
    delete record;
    FailureLine(text, "ThreadCreate", EAGAIN);
  }
  return thread;
}
