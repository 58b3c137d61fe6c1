// Runs the loopback servers named on the command line until SIGTERM or
// SIGINT:
//   XqLoopbackServer handshake=127.0.0.2:7000 ...
// Port 0 takes a free port. Once every server listens, one line per server,
// "<name> <address>:<port>", goes to standard output, then "ready".
#include "support/loopback/LoopbackProbe.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
void Usage() {
  fprintf(stderr,
          "usage: XqLoopbackServer <server>=<127.0.0.x>:<port> ...\n"
          "servers:\n"
          "  handshake  keys message connections and echoes probe messages\n");
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  // Signals are taken by sigwait below, on this thread only.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::vector<std::unique_ptr<LoopbackListener>> listeners;
  std::vector<std::string> lines;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    std::string address;
    uint16_t port = 0;
    if (eq == std::string::npos || !LoopbackParseAddress(arg.substr(eq + 1), &address, &port)) {
      fprintf(stderr, "XqLoopbackServer: bad argument '%s'\n", argv[i]);
      Usage();
      return 2;
    }
    const std::string name = arg.substr(0, eq);
    auto listener = std::make_unique<LoopbackListener>();
    std::string error;
    bool started = false;
    if (name == "handshake") {
      started = LoopbackProbeStart(listener.get(), address, port, &error);
    } else {
      fprintf(stderr, "XqLoopbackServer: unknown server '%s'\n", name.c_str());
      Usage();
      return 2;
    }
    if (!started) {
      fprintf(stderr, "XqLoopbackServer: %s on %s:%u: %s\n", name.c_str(), address.c_str(), port, error.c_str());
      return 1;
    }
    lines.push_back(name + " " + address + ":" + std::to_string(listener->Port()));
    listeners.push_back(std::move(listener));
  }
  for (const std::string& line : lines) printf("%s\n", line.c_str());
  printf("ready\n");
  fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  for (auto& l : listeners) l->Stop();
  return 0;
}
