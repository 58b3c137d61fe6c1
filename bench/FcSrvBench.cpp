// File bytes from the loopback file server to the file client's hand-off:
// through the socket layer, the frame parser and reassembly, against a plain
// blocking client that reads the same frames from the same server (and, where
// the server keeps to the window, sends the same acknowledgements). The
// server compresses every file it sends in both runs; the files are noise, so
// the bytes on the wire are about the file's size.
#include "Archive/FcSrvApi.h"
#include "Platform/Exe/ExeAddrApi.h"
#include "support/BenchCompare.h"
#include "support/BenchSocket.h"
#include "support/content/Content.h"
#include "support/loopback/LoopbackFileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kFileBase = 50000;
constexpr uint32_t kFileVersion = 50001;
constexpr const char* kAddress = "127.0.0.2";

std::unique_ptr<LoopbackFileServer> StartServer(size_t size, bool ignoreWindow) {
  auto folder = std::make_shared<ContentFolder>();
  folder->Add(kFileBase, kFileVersion, ContentNoise(size, 7));
  folder->SetProgramImage(400123, ContentPlain(3000, 4));
  folder->MakeDepTable(9001);
  LoopbackFileOptions options;
  options.dataFrameSize = 1460;
  if (ignoreWindow) options.fault = LoopbackFileFault::kIgnoreWindow;
  auto server = std::make_unique<LoopbackFileServer>(folder, options);
  std::string error;
  if (!server->Start(kAddress, 0, &error)) return nullptr;
  return server;
}

// ---- Ours: the file client's connections ----------------------------------------

std::atomic<uint32_t> s_files{0};

uint32_t OneServer(const char* name, uint32_t* addrs, uint32_t max) {
  if (std::strncmp(name, "File1.", 6) != 0 || !max) return 0;
  addrs[0] = inet_addr(kAddress);
  return 1;
}

void Ours(benchmark::State& state, size_t size, bool ignoreWindow) {
  auto server = StartServer(size, ignoreWindow);
  if (!server) return state.SkipWithError("the server did not start");
  ExeAddrResolverFn old = ExeAddrSetResolver(OneServer);
  FcSrvTestSetPorts(server->Port(), server->Port());
  FcSrvClient client{};
  client.onFileData = [](uintptr_t, uint32_t, uint32_t, uint32_t, uint32_t, const uint8_t*) {
    s_files.fetch_add(1);
    s_files.notify_all();
    return 1;
  };
  FcSrvStart(&client, 0, nullptr);
  for (int i = 0; i < 5000 && FcSrvState() != FC_SRV_CURRENT; ++i) usleep(1000);
  if (FcSrvState() != FC_SRV_CURRENT) {
    state.SkipWithError("no server became current");
  } else {
    uint64_t bytes = 0;
    for (auto _ : state) {
      const uint32_t pair[1][2] = {{kFileVersion, 0}};
      const uint32_t before = s_files.load();
      FcSrvSetBusy(true);
      FcSrvSendBatch(pair, 1);
      for (uint32_t n = s_files.load(); n == before; n = s_files.load()) s_files.wait(n);
      FcSrvSetBusy(false);
      bytes += size;
    }
    state.SetBytesProcessed(int64_t(bytes));
  }
  FcSrvStop();
  FcSrvTestSetPorts(0, 0);
  ExeAddrSetResolver(old);
  server->Stop();
}

// ---- The reference: a plain blocking client --------------------------------------

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

void Reference(benchmark::State& state, size_t size, bool ignoreWindow) {
  auto server = StartServer(size, ignoreWindow);
  if (!server) return state.SkipWithError("the server did not start");
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(server->Port());
  in.sin_addr.s_addr = inet_addr(kAddress);
  uint8_t hello[21] = {1, 0, 0, 0, 0, 0xF1, 0, 16, 0, 1};
  uint8_t head[4];
  std::vector<uint8_t> frame(32772);
  if (connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 || send(fd, hello, 21, 0) != 21 ||
      !BenchRecvAll(fd, head, 4) || !BenchRecvAll(fd, frame.data(), (head[2] | head[3] << 8) - 4u)) {
    state.SkipWithError("no hello answer");
  } else {
    // The client sequence moves on only once the server has echoed it.
    uint8_t seq = 0xF1, echoed = head[0];
    auto advance = [&] {
      if (echoed == seq) ++seq;
    };
    uint64_t bytes = 0;
    for (auto _ : state) {
      advance();
      uint8_t request[12] = {seq, 3, 12, 0};
      Put32(request + 4, kFileVersion);
      Put32(request + 8, 0);
      send(fd, request, sizeof request, 0);
      uint32_t count = 0, got = 0, unacked = 0;
      bool failed = false;
      while (!failed && (count == 0 || got < count)) {
        failed = !BenchRecvAll(fd, head, 4);
        const uint32_t length = head[2] | head[3] << 8;
        failed = failed || length < 4 || !BenchRecvAll(fd, frame.data(), length - 4);
        if (failed) break;
        echoed = head[0];
        if (head[1] == 5) count = frame[8] | frame[9] << 8 | frame[10] << 16 | uint32_t(frame[11]) << 24;
        if (head[1] == 6) {
          got += length - 4;
          unacked += length - 4;
          if (unacked >= 16384) {  // the window the client announces
            advance();
            uint8_t ack[8] = {seq, 7, 8, 0};
            Put32(ack + 4, unacked);
            send(fd, ack, sizeof ack, 0);
            unacked = 0;
          }
        }
      }
      if (failed) {
        state.SkipWithError("the connection ended early");
        break;
      }
      uint8_t ack[8] = {seq, 7, 8, 0};
      Put32(ack + 4, unacked);
      send(fd, ack, sizeof ack, 0);
      bytes += size;
    }
    state.SetBytesProcessed(int64_t(bytes));
  }
  close(fd);
  server->Stop();
}

constexpr size_t kMiB = 1 << 20;
// The 32 MiB rows' file; the smoke run under the sanitizers sends 1 MiB, which
// takes the same paths.
size_t Large() { return BenchIsSmoke() ? kMiB : 32 * kMiB; }

XQ_BENCH_PAIR("fc/transfer/1MiB/ignore-window", 0.5,
              [](benchmark::State& s) { Ours(s, kMiB, true); },
              [](benchmark::State& s) { Reference(s, kMiB, true); });
XQ_BENCH_PAIR("fc/transfer/32MiB/ignore-window", 0.5,
              [](benchmark::State& s) { Ours(s, Large(), true); },
              [](benchmark::State& s) { Reference(s, Large(), true); });
XQ_BENCH_PAIR("fc/transfer/1MiB/window", 0.7,
              [](benchmark::State& s) { Ours(s, kMiB, false); },
              [](benchmark::State& s) { Reference(s, kMiB, false); });
XQ_BENCH_PAIR("fc/transfer/32MiB/window", 0.7,
              [](benchmark::State& s) { Ours(s, Large(), false); },
              [](benchmark::State& s) { Reference(s, Large(), false); });

}  // namespace
