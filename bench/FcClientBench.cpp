// A manifest of 4,096 files of 1 to 16 KiB from request to present in the
// archive: the file client fetching them from the loopback file server with
// automatic commits off, as during tracked downloads, against a loop that
// does the unavoidable work on the same contents in one thread with
// well-known code: read the zlib-compressed contents from a loopback socket,
// inflate and CRC them, deflate them again at level 6 (our store
// compresses), and pwrite them into one file.
#include "Archive/ArchiveFileApi.h"
#include "Archive/FcClientApi.h"
#include "Platform/Exe/ExeAddrApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/BenchCompare.h"
#include "support/BenchSocket.h"
#include "support/content/Content.h"
#include "support/loopback/LoopbackFileServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Times two ways of bringing one set of contents into a file on disk, and reports both as
// uncompressed bytes per second. Both sides draw on a folder that is built once and then shared.
// Ours redirects name lookup and ports to a local server, then gives each round a fresh archive,
// requests every id as one group and polls that group until it is done or failed. The reference
// prepares its compressed stream before timing starts; in each round a second thread sends it
// while the benchmark thread receives, inflates, recompresses and writes.
constexpr uint32_t kFiles = 4096;
// The smoke run under the sanitizers takes a sixteenth of the files.
uint32_t Files() { return BenchIsSmoke() ? kFiles / 16 : kFiles; }
constexpr uint32_t kBuild = 400123;
constexpr uint32_t kTable = 9001;
constexpr const char* kAddress = "127.0.0.2";
uint32_t BaseOf(uint32_t i) { return 100000 + i; }
uint32_t VersionOf(uint32_t i) { return 200000 + i; }

std::shared_ptr<const ContentFolder> Manifest() {
  static std::shared_ptr<const ContentFolder> folder = [] {
    auto f = std::make_shared<ContentFolder>();
    f->SetProgramImage(kBuild, ContentPlain(64, 1));
    // Sizes run from 1,024 to 16,383 bytes, so each content fits the reference's 16 KiB buffer.
    // File 0 has 1,024 bytes, file 1 has 1024 + 7919 = 8,943, and file 2 wraps: 15838 % 15360 =
    // 478, giving 1,502.
    for (uint32_t i = 0; i < Files(); ++i) f->Add(BaseOf(i), VersionOf(i), ContentPlain(1024 + (i * 7919) % (15 * 1024), i));
    f->MakeDepTable(kTable);
    return f;
  }();
  return folder;
}

uint64_t ManifestBytes() {
  uint64_t n = 0;
  for (uint32_t i = 0; i < Files(); ++i) n += Manifest()->Find(VersionOf(i))->bytes.size();
  return n;
}

// Answers only names that start with "File1.", so the client finds a single server; any other
// name, or an array without room, yields zero addresses.
uint32_t OneServer(const char* name, uint32_t* addrs, uint32_t max) {
  if (std::strncmp(name, "File1.", 6) != 0 || !max) return 0;
  addrs[0] = inet_addr(kAddress);
  return 1;
}

// ---- Ours -------------------------------------------------------------------------

void Ours(benchmark::State& state) {
  LoopbackFileServer server(Manifest());
  std::string error;
  if (!server.Start(kAddress, 0, &error)) return state.SkipWithError("the server did not start");
  ExeAddrResolverFn old = ExeAddrSetResolver(OneServer);
  FcSrvTestSetPorts(server.Port(), server.Port());
  std::vector<uint32_t> ids;
  // Requests go by base id, while ManifestBytes looks the same files up by version id.
  for (uint32_t i = 0; i < Files(); ++i) ids.push_back(BaseOf(i));
  char pattern[] = "/tmp/xq-bench-fc-XXXXXX";
  if (!mkdtemp(pattern)) return state.SkipWithError("no temp folder");
  const std::string dir = pattern;
  uint64_t bytes = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto archive = ContentArchive::Create(dir + "/data" + std::to_string(round++) + ".dat", &error);
    if (!archive) {
      state.SkipWithError("no archive");
      break;
    }
    ExeArchiveSetAutoCommit(archive->Layer(), false);
    state.ResumeTiming();
    // Startup and shutdown of the client are inside the timed part; creating, closing and removing
    // the archive are not.
    FcStartup(archive->Layer(), 0);
    uint32_t group = FcRequestFiles(ids.data(), Files(), 0);
    while (FcGroupState(group) != FC_STATE_DONE && FcGroupState(group) != FC_STATE_FAILED) usleep(200);
    FcShutdown();
    state.PauseTiming();
    if (!archive->Close(&error)) state.SkipWithError("archive did not close");
    std::filesystem::remove(archive->Path());
    state.ResumeTiming();
    bytes += ManifestBytes();
  }
  state.SetBytesProcessed(int64_t(bytes));
  std::filesystem::remove_all(dir);
  FcSrvTestSetPorts(0, 0);
  ExeAddrSetResolver(old);
  server.Stop();
}

// ---- The reference ----------------------------------------------------------------

void Reference(benchmark::State& state) {
  // The contents as zlib streams, each behind its two sizes.
  std::vector<uint8_t> wire;
  for (uint32_t i = 0; i < Files(); ++i) {
    const ContentBytes& plain = Manifest()->Find(VersionOf(i))->bytes;
    // Passes the buffer's capacity in and gets the compressed length back, so only the first n
    // bytes go onto the wire.
    uLongf n = compressBound(uLong(plain.size()));
    std::vector<uint8_t> packed(n);
    compress2(packed.data(), &n, plain.data(), uLong(plain.size()), 6);
    uint32_t sizes[2] = {uint32_t(plain.size()), uint32_t(n)};
    wire.insert(wire.end(), reinterpret_cast<uint8_t*>(sizes), reinterpret_cast<uint8_t*>(sizes) + 8);
    wire.insert(wire.end(), packed.begin(), packed.begin() + ptrdiff_t(n));
  }
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, so the system picks a free one; getsockname then writes it back into this
  // address, which the sender connects to.
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = inet_addr("127.0.0.1");
  socklen_t len = sizeof in;
  if (bind(listener, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 || listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&in), &len) != 0) {
    close(listener);
    return state.SkipWithError("no listener");
  }
  std::string path = "/tmp/xq-bench-fc-ref-" + std::to_string(getpid());
  int out = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<uint8_t> packed(32 * 1024), plain(16 * 1024), again(compressBound(16 * 1024));
  uint64_t bytes = 0;
  bool failed = false;
  for (auto _ : state) {
    std::thread sender([&] {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0) {
        for (size_t at = 0; at < wire.size();) {
          // Without MSG_NOSIGNAL, a receiver that closes early would raise SIGPIPE and end the
          // process; this way send fails and the loop stops.
          ssize_t sent = send(fd, wire.data() + at, wire.size() - at, MSG_NOSIGNAL);
          if (sent <= 0) break;
          at += size_t(sent);
        }
      }
      close(fd);
    });
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    uint64_t offset = 0;
    uint32_t crcs = 0;
    for (uint32_t i = 0; i < Files() && !failed; ++i) {
      uint32_t sizes[2];
      // The order matters: both sizes are checked against the buffers before the second receive
      // writes into one of them.
      failed = !BenchRecvAll(fd, reinterpret_cast<uint8_t*>(sizes), 8) || sizes[1] > packed.size() ||
               sizes[0] > plain.size() || !BenchRecvAll(fd, packed.data(), sizes[1]);
      if (failed) break;
      uLongf n = sizes[0];
      failed = uncompress(plain.data(), &n, packed.data(), sizes[1]) != Z_OK;
      crcs ^= uint32_t(crc32(0, plain.data(), uInt(n)));
      uLongf m = uLongf(again.size());
      compress2(again.data(), &m, plain.data(), n, 6);
      failed = failed || pwrite(out, again.data(), m, off_t(offset)) != ssize_t(m);
      // Streams lie back to back, and the offset restarts at zero each round, so later rounds
      // overwrite the same file.
      offset += m;
    }
    benchmark::DoNotOptimize(crcs);
    // Closing comes before the join: after an early failure the sender may be blocked on a full
    // socket, and the close makes its send fail so that the thread can end.
    close(fd);
    sender.join();
    if (failed) {
      state.SkipWithError("the reference failed");
      break;
    }
    bytes += ManifestBytes();
  }
  state.SetBytesProcessed(int64_t(bytes));
  close(out);
  unlink(path.c_str());
  close(listener);
}

XQ_BENCH_PAIR("fc/manifest/4096-files-1-16KiB", 0.5, Ours, Reference);

}  // namespace
