#pragma once
// The file server: the server side of the file-server protocol over a
// content folder, for the download tests. Each server listens on a loopback
// address of its own and serves every accepted connection on its listener's
// thread. It is written from the wire format alone and shares no frame code
// with the client, so a misreading cannot hide on both sides. Fault switches
// make it misbehave in the ways a client must survive; every client frame
// goes into a transcript for assertions. No test framework here.
//
// What it does: the hello is answered with type 2; each requested version
// goes out as a type-5 frame and type-6 data frames, always through the
// compressor, against the client's have version when the folder holds it;
// unacknowledged data bytes stay within the announced window (16,384 until
// one is announced); a cancel forgets the queued requests and is answered
// with the last version taken on; keep-alives get no answer; a version the
// folder lacks gets a type-4 frame. Every frame carries the latest client
// sequence received. A client frame that breaks the protocol is noted in
// Errors() and closes its connection.
#include "support/content/Content.h"
#include "support/loopback/LoopbackListener.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

enum class LoopbackFileFault : uint8_t {
  kNone,
  // At a file's start (each such fault ends the connection's sending):
  kBadSequence,       // the type-5 frame carries a sequence two past the echo
  kShortFrame,        // the type-5 frame is 16 bytes long (20 at least)
  kLengthOutOfRange,  // the type-5 frame's head announces `value` bytes
  kSizeOutOfRange,    // the type-5 frame announces `value` as the uncompressed size
  kCountOutOfRange,   // the type-5 frame announces `value` as the byte count
  // At a file's start, the transfer going on:
  kUnknownType,       // an 8-byte frame of type `value` goes ahead of the file
  kType4,             // the request is answered with a type-4 frame instead
  kCountAboveSize,    // the byte count is the uncompressed size + 1, and as many bytes follow
  kDataPastCount,     // the last data frame carries one byte past the announced count
  kWrongChecksum,     // the checksum's lowest bit is flipped
  kUnasked,           // a whole file the client never asked for (version `value`,
                      // or the asked version + 1 when 0) goes ahead of the file
  kTwice,             // the file is sent twice
  kDisconnect,        // the connection closes halfway through the file's data
  // For the whole connection:
  kHoldHello,         // hello answers wait for Release()
  kIgnoreWindow,      // data goes out whatever the window
  kSilence,           // nothing is sent after the hello answer
};

// The fault's name as the program takes it ("bad-sequence", ...); false for an unknown name.
bool LoopbackFileFaultFromName(const std::string& name, LoopbackFileFault* fault);

struct LoopbackFileOptions {
  // The hello answer: the base file id at offset 12 (unset: the folder's
  // build, or BuildNumber() when the folder has no program image), the
  // dependency table id at 8 (unset: the folder's), the values at 4 and 28.
  std::optional<uint32_t> baseFileId;
  std::optional<uint32_t> depTableId;
  uint32_t hello4 = 0;
  uint32_t hello28 = 0;
  // Whole type-6 frames, head included: 5 to 32,772 bytes.
  uint32_t dataFrameSize = 1460;
  LoopbackFileFault fault = LoopbackFileFault::kNone;
  uint32_t faultValue = 0;
  uint32_t faultVersion = 0;  // the file a file fault hits; 0: any
  uint32_t faultTimes = 0;    // how often a file fault fires on this server; 0: every time
  // Requests for these versions are set aside until ReleaseFiles(); the
  // requests behind them are answered meanwhile. A cancel forgets them too.
  std::vector<uint32_t> heldVersions;
  // Likewise the current versions of these files (base ids).
  std::vector<uint32_t> heldFiles;
  // Not 0: the requests set aside go out this many milliseconds after the
  // first of them was, as ReleaseFiles() would send them (a run's switch).
  uint32_t holdMs = 0;
};

// One client frame as received.
struct LoopbackFileFrame {
  uint32_t connection;  // 0 for the first connection accepted, then 1, ...
  uint8_t sequence;
  uint8_t type;
  std::vector<uint8_t> body;  // what follows the 4-byte head
};

class LoopbackFileServer {
 public:
  struct State;

  explicit LoopbackFileServer(std::shared_ptr<const ContentFolder> content, LoopbackFileOptions options = {});
  ~LoopbackFileServer();
  LoopbackFileServer(const LoopbackFileServer&) = delete;
  LoopbackFileServer& operator=(const LoopbackFileServer&) = delete;

  // Listens on `address` (127.x.x.x) and `port` (0: any free port). False
  // with `error` set when the address is refused or the options are not valid.
  bool Start(const std::string& address, uint16_t port, std::string* error);
  // Closes every connection and joins the thread within a bounded time,
  // whatever the client does.
  void Stop();
  uint16_t Port() const { return listener_.Port(); }
  size_t Connections() const { return listener_.Accepted(); }

  // Answers the held hellos; later hellos are answered at once.
  void Release();
  // Answers the requests set aside for heldVersions, in the order they came;
  // later requests for those versions are answered at once.
  void ReleaseFiles();

  // The client frames received, in order (the first 1,048,576 of them).
  std::vector<LoopbackFileFrame> Transcript() const;
  std::vector<std::string> Errors() const;
  // Waits until `done` holds for the transcript, at most `timeoutMs`.
  bool WaitUntil(const std::function<bool(const std::vector<LoopbackFileFrame>&)>& done, int timeoutMs) const;

 private:
  void ReleaseOnTime();

  std::shared_ptr<State> state_;
  LoopbackListener listener_;
  std::thread releaser_;  // with holdMs: releases the held files on time
};
