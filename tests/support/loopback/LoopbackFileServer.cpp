/*
 * Serves the files of a content folder to loopback clients over a framed protocol, and can break
 * that protocol on request. Received bytes are cut into frames and checked; requests join a queue,
 * each one taken on becomes a transfer, and its packed bytes go out in frames as far as the
 * client's window allows. Arriving data and the two releases drive the sending. The sessions share
 * one state under one mutex, which also serves the transcript, the errors and the waiting test;
 * open sockets have a mutex of their own so that stopping works while a send blocks.
 */
#include "support/loopback/LoopbackFileServer.h"

#include "Base/rtl/AppApi.h"
#include "Base/rtl/ByteReaderApi.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <sys/socket.h>
#include <sys/time.h>
#include <unordered_map>

namespace {

constexpr uint8_t kHelloSequence = 0xF1;
constexpr uint8_t kPreamble[5] = {1, 0, 0, 0, 0};
// 132 bytes: the 4-byte header and at most 16 requests of 8 bytes.
constexpr uint32_t kLongestClientFrame = 4 + 8 * 16;  // a full request batch
// The 4-byte header and 32,768 data bytes.
constexpr uint32_t kLongestFrame = 32772;
// Holds until the client announces a window of its own with type 16.
constexpr uint32_t kFirstWindow = 16384;
constexpr size_t kMostQueued = 4096;        // requests waiting on one connection
constexpr size_t kFlushAt = 64 * 1024;      // bytes gathered before a send
// Nothing is evicted: a file that would pass this limit is packed again for each request.
constexpr size_t kMostPacked = 256u << 20;  // bytes of packed files kept for reuse
constexpr size_t kMostRecorded = 1u << 20;  // transcript frames kept (a long-running program)
constexpr int kSendTimeoutSeconds = 5;      // a client that stops reading is dropped

const struct {
  LoopbackFileFault fault;
  const char* name;
} kFaultNames[] = {
    {LoopbackFileFault::kNone, "none"},
    {LoopbackFileFault::kBadSequence, "bad-sequence"},
    {LoopbackFileFault::kShortFrame, "short-frame"},
    {LoopbackFileFault::kLengthOutOfRange, "length-out-of-range"},
    {LoopbackFileFault::kSizeOutOfRange, "size-out-of-range"},
    {LoopbackFileFault::kCountOutOfRange, "count-out-of-range"},
    {LoopbackFileFault::kUnknownType, "unknown-type"},
    {LoopbackFileFault::kType4, "type4"},
    {LoopbackFileFault::kCountAboveSize, "count-above-size"},
    {LoopbackFileFault::kDataPastCount, "data-past-count"},
    {LoopbackFileFault::kWrongChecksum, "wrong-checksum"},
    {LoopbackFileFault::kUnasked, "unasked"},
    {LoopbackFileFault::kTwice, "twice"},
    {LoopbackFileFault::kDisconnect, "disconnect"},
    {LoopbackFileFault::kHoldHello, "hold-hello"},
    {LoopbackFileFault::kIgnoreWindow, "ignore-window"},
    {LoopbackFileFault::kSilence, "silence"},
};

// Declared ahead because the state keeps pointers to the sessions.
class FileSession;

}  // namespace

// The match is exact; an unknown name leaves *fault as it was.
bool LoopbackFileFaultFromName(const std::string& name, LoopbackFileFault* fault) {
  for (const auto& entry : kFaultNames) {
    if (name == entry.name) {
      *fault = entry.fault;
      return true;
    }
  }
  return false;
}

// Owned jointly by the server and its sessions, so it lives until the last of them is gone.
struct LoopbackFileServer::State {
  std::shared_ptr<const ContentFolder> content;
  // Points into content->files, which stays put because the state holds the folder.
  std::unordered_map<uint32_t, const ContentFile*> byVersion;
  LoopbackFileOptions options;

  // Guards everything below but the socket registry; sessions run under it.
  mutable std::mutex mutex;
  // Signalled after received bytes, releases and the first held request; both WaitUntil and the
  // releaser wait on it.
  mutable std::condition_variable changed;
  std::vector<LoopbackFileFrame> transcript;
  std::vector<std::string> errors;
  // A session enters in its constructor and leaves in its destructor, both under the mutex, so a
  // release walks live sessions only.
  std::set<FileSession*> sessions;
  uint32_t nextConnection = 0;
  // Counted over all connections, so a client that reconnects does not start the fault's limit
  // afresh.
  uint32_t faultsFired = 0;
  // Stays set: a hello that arrives after the release is answered at once.
  bool released = false;
  bool filesReleased = false;
  // When the first held request was set aside; the releaser's stop.
  std::optional<std::chrono::steady_clock::time_point> heldSince;
  bool releaserStop = false;
  // Keyed by the version and the reference version it was packed against, 0 for none.
  std::map<std::pair<uint32_t, uint32_t>, std::shared_ptr<const ContentBytes>> packed;
  size_t packedBytes = 0;

  // The open sockets, so Stop can wake a send that blocks on a client that
  // does not read. Never held while sending.
  std::mutex socketMutex;
  std::set<int> sockets;
  bool stopping = false;

  // The option wins, then the folder's build; a folder with build 0 falls back to the program's
  // own build number.
  uint32_t BaseFileId() const {
    if (options.baseFileId) return *options.baseFileId;
    return content->build ? content->build : BuildNumber();
  }
  uint32_t DepTableId() const { return options.depTableId ? *options.depTableId : content->depTableVersion; }

  // A request is held by its version id, or by its file's base id. The second way catches only the
  // version marked current, so an older version of the same file is still served.
  bool Held(uint32_t version) const {
    if (filesReleased) return false;
    const auto& held = options.heldVersions;
    if (std::find(held.begin(), held.end(), version) != held.end()) return true;
    const ContentFile* f = options.heldFiles.empty() ? nullptr : Find(version);
    return f && f->current && std::find(options.heldFiles.begin(), options.heldFiles.end(), f->baseId) !=
                                  options.heldFiles.end();
  }

  const ContentFile* Find(uint32_t version) const {
    auto it = byVersion.find(version);
    return it == byVersion.end() ? nullptr : it->second;
  }

  // Whether the file fault `fault` hits `version` now; counts it when it does.
  bool Fires(LoopbackFileFault fault, uint32_t version) {
    // Without a faultVersion the fault hits whichever version is asked for, and without faultTimes
    // it has no limit. With faultTimes 2, the third matching call returns false and the file goes
    // out unbroken.
    if (options.fault != fault) return false;
    if (options.faultVersion && options.faultVersion != version) return false;
    if (options.faultTimes && faultsFired >= options.faultTimes) return false;
    ++faultsFired;
    return true;
  }

  // The bytes as sent: always through the compressor, against the client's
  // have version when the folder holds it.
  std::shared_ptr<const ContentBytes> Pack(const ContentFile& file, uint32_t have) {
    const ContentFile* reference = have ? Find(have) : nullptr;
    // A have version that the folder lacks counts as none, so its request shares the entry of a
    // request with have 0.
    const auto key = std::make_pair(file.versionId, reference ? have : 0u);
    auto it = packed.find(key);
    if (it != packed.end()) return it->second;
    auto bytes = std::make_shared<const ContentBytes>(ContentPack(file.bytes, reference ? &reference->bytes : nullptr));
    if (packedBytes + bytes->size() <= kMostPacked) {
      packed.emplace(key, bytes);
      packedBytes += bytes->size();
    }
    return bytes;
  }
};

namespace {

using State = LoopbackFileServer::State;

// Low byte first: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  out->insert(out->end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
}

// One accepted connection. Runs on the listener's thread under the state's
// mutex; Release reaches it from the test's thread under the same mutex.
class FileSession final : public LoopbackSession {
 public:
  explicit FileSession(std::shared_ptr<State> state) : state_(std::move(state)) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    connection_ = state_->nextConnection++;
    state_->sessions.insert(this);
  }
  ~FileSession() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->sessions.erase(this);
  }

  void OnOpen() override {
    // Sends run under the state's mutex, so one that blocks holds up the other sessions and every
    // waiting test; the timeout bounds that.
    const timeval timeout{kSendTimeoutSeconds, 0};
    setsockopt(Socket(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::lock_guard<std::mutex> lock(state_->socketMutex);
    // A connection that opens after Stop has walked the sockets would be missed there. Both sides
    // hold socketMutex, so either that walk or this check shuts it down.
    if (state_->stopping) shutdown(Socket(), SHUT_RDWR);
    state_->sockets.insert(Socket());
  }
  void OnClose() override {
    std::lock_guard<std::mutex> lock(state_->socketMutex);
    // Once out of the set, this descriptor number is no longer shut down by Stop, even if the
    // system gives it to another socket.
    state_->sockets.erase(Socket());
  }

  bool OnData(const uint8_t* bytes, size_t length) override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    in_.insert(in_.end(), bytes, bytes + length);
    // All complete frames are handled before anything is sent, so an acknowledgement or a cancel
    // in the same bytes already counts for Pump. After a protocol error neither Pump nor Flush
    // runs, and answers gathered from earlier frames stay unsent.
    const bool ok = TakeFrames() && Pump() && Flush();
    // Signalled on failure as well, since the transcript and the errors may have grown.
    state_->changed.notify_all();
    return ok && !closing_;
  }

  // Release: answers a held hello. Under the state's mutex.
  void ReleaseHello() {
    if (!helloHeld_ || closing_) return;
    helloHeld_ = false;
    // There is no caller to hand a failure to here, so it is kept in closing_, and the next OnData
    // returns false.
    if (!(AnswerHello() && Pump() && Flush())) closing_ = true;
  }

  // ReleaseFiles: the requests set aside go ahead of those still queued.
  // Under the state's mutex.
  void ReleaseFiles() {
    if (parked_.empty() || closing_) return;
    // With A and C set aside and D queued, the order becomes A, C, D. A file already in transfer
    // is still finished first.
    queue_.insert(queue_.begin(), parked_.begin(), parked_.end());
    parked_.clear();
    if (!(Pump() && Flush())) closing_ = true;
  }

 private:
  // The first four fields are the words announced in the type 5 frame. Faults may make them
  // disagree with the payload, so the amount really sent is kept apart in wire.
  struct Transfer {
    uint32_t version, size, count, checksum;
    std::shared_ptr<const ContentBytes> payload;
    size_t wire;  // data bytes to send: the payload, then zeros
    size_t offset = 0;
    bool started = false, extraInLast = false, disconnect = false, repeat = false;
  };

  // Returns false in every case, so a check can record its error and give up in one statement.
  bool Fail(const std::string& why) {
    state_->errors.push_back("connection " + std::to_string(connection_) + ": " + why);
    return false;
  }

  // Bytes may arrive cut at any point. Only whole frames are consumed; the rest stays in in_ until
  // more data completes it.
  bool TakeFrames() {
    ByteReader in(in_.data(), in_.size());
    if (!preambleSeen_) {
      const uint8_t* p = in.Take(sizeof kPreamble);
      if (!p) return true;
      if (memcmp(p, kPreamble, sizeof kPreamble) != 0) return Fail("the hello does not start with 1, 0");
      preambleSeen_ = true;
    }
    bool ok = true;
    while (ok) {
      const uint8_t* head = in.Peek(4);
      if (!head) break;
      const uint32_t length = ByteGetU16(head + 2);
      // The length includes the header, so less than 4 would make the body length below wrap
      // around. Too long a frame is refused from its header alone, without waiting for its bytes.
      if (length < 4 || length > kLongestClientFrame) {
        ok = Fail("a frame of " + std::to_string(length) + " bytes");
        break;
      }
      const uint8_t* frame = in.Take(length);
      if (!frame) break;
      // Past the limit frames are still handled, just no longer recorded.
      if (state_->transcript.size() < kMostRecorded)
        state_->transcript.push_back({connection_, frame[0], frame[1], {frame + 4, frame + length}});
      ok = Handle(frame[0], frame[1], ByteReader(frame + 4, length - 4));
    }
    // Erased only after the loop, because the reader and the frame bodies point into in_.
    in_.erase(in_.begin(), in_.begin() + (in.pos - in_.data()));
    return ok;
  }

  // The checks come in the order of the conversation: the hello, then its answer, then the
  // sequence, and only then the meaning of the type.
  bool Handle(uint8_t sequence, uint8_t type, ByteReader body) {
    const size_t size = body.Left();
    uint32_t a = 0, b = 0, c = 0;
    if (!helloSeen_) {
      if (type != 0 || sequence != kHelloSequence || size != 12 || !body.U32(&a) || !body.U32(&b) ||
          !body.U32(&c) || a != 1 || b != 0 || c != 0)
        return Fail("the hello frame is not type 0, sequence 0xF1, body 1, 0, 0");
      helloSeen_ = true;
      if (state_->options.fault == LoopbackFileFault::kHoldHello && !state_->released) {
        helloHeld_ = true;
        // The connection stays open without an answer; Release sends it later. Until then any
        // further frame is an error.
        return true;
      }
      return AnswerHello();
    }
    if (!helloAnswered_) return Fail("type " + std::to_string(type) + " before the hello answer");
    // The sequence is one byte and wraps: after 0xFF the next is 0x00. The first step after the
    // hello is 0xF2.
    if (sequence == uint8_t(echo_ + 1)) {
      // The client may advance only once it has seen its current sequence echoed.
      if (echoSent_ != echo_) return Fail("the sequence advanced before its echo");
      echo_ = sequence;
    } else if (sequence != echo_) {
      return Fail("sequence " + std::to_string(sequence) + " after " + std::to_string(echo_));
    }
    switch (type) {
      case 3:
        // 1 to 16 whole requests, each a version and the version the client already has.
        if (size < 8 || size > 8 * 16 || size % 8)
          return Fail("a request batch of " + std::to_string(size + 4) + " bytes");
        // Requests set aside count too, so holding files does not lift the limit.
        if (queue_.size() + parked_.size() + size / 8 > kMostQueued)
          return Fail("more than 4096 requests waiting");
        while (body.U32(&a) && body.U32(&b)) queue_.emplace_back(a, b);
        return true;
      case 7:
        if (size != 4) return Fail("an acknowledgement of " + std::to_string(size + 4) + " bytes");
        body.U32(&a);
        // The count is unsigned, so subtracting more than was sent would wrap to a huge value and
        // close the window for good.
        if (a > unacknowledged_) {
          return Fail("an acknowledgement of " + std::to_string(a) + " bytes with " +
                      std::to_string(unacknowledged_) + " sent");
        }
        unacknowledged_ -= a;
        return true;
      case 8:
        return size == 0 || Fail("a keep-alive with a body");
      case 15:
        if (size != 0) return Fail("a cancel with a body");
        // Only waiting requests are dropped: a file in transfer is still sent to its end. The
        // answer names the request taken on last, 0 if there was none.
        queue_.clear();
        parked_.clear();
        if (!mute_) Put(15, {lastTaken_});
        return true;
      case 16:
        if (size != 8 || !body.U32(&a) || !body.U32(&b) || a != 4 || b == 0)
          return Fail("a window announcement not of 4 and a window");
        // May be smaller than what is already unacknowledged; Pump then waits for
        // acknowledgements.
        window_ = b;
        return true;
      default:
        return Fail("unknown type " + std::to_string(type));
    }
  }

  bool AnswerHello() {
    helloAnswered_ = true;
    const LoopbackFileOptions& o = state_->options;
    Put(2, {o.hello4, state_->DepTableId(), state_->BaseFileId(), 0, 0, 0, o.hello28});
    // Set after the answer is gathered: mute_ stops new frames, not the flush of those already in
    // out_, so the client still gets its hello answer.
    if (o.fault == LoopbackFileFault::kSilence) mute_ = true;
    return true;
  }

  // A frame with the echoed sequence.
  void Put(uint8_t type, std::initializer_list<uint32_t> words) {
    // The length counts the header: the hello answer's seven words make 4 + 28 = 32 bytes.
    PutHead(echo_, type, uint32_t(4 + 4 * words.size()));
    for (uint32_t w : words) PutU32(&out_, w);
  }
  // Writes the length as given, without comparing it with the body that follows, which the length
  // fault relies on.
  void PutHead(uint8_t sequence, uint8_t type, uint32_t length) {
    out_.insert(out_.end(), {sequence, type, uint8_t(length), uint8_t(length >> 8)});
    // Only a frame that carries the client's current sequence counts as its echo; one with a false
    // sequence does not let the client advance.
    if (sequence == echo_) echoSent_ = echo_;
  }

  bool Flush() {
    if (out_.empty()) return true;
    const bool sent = Send(out_.data(), out_.size());
    // Emptied even when the send failed, so nothing is sent twice.
    out_.clear();
    return sent;
  }

  // Takes on the next request: its faults decide what goes out.
  void StartNext() {
    // Copied out, since the entry is gone after pop_front.
    const auto [version, have] = queue_.front();
    queue_.pop_front();
    lastTaken_ = version;
    const ContentFile* file = state_->Find(version);
    // A version the folder lacks is answered with type 4 in any case, and does not use up one of
    // the fault's times.
    if (!file || state_->Fires(LoopbackFileFault::kType4, version)) {
      Put(4, {version});
      return;
    }
    const auto payload = state_->Pack(*file, have);
    const uint32_t size = uint32_t(file->bytes.size());
    const uint32_t count = uint32_t(payload->size());
    // Taken over the unpacked file together with its version, not over the bytes that travel.
    const uint32_t checksum = ContentChecksum(version, file->bytes);
    const uint32_t value = state_->options.faultValue;
    using F = LoopbackFileFault;
    if (state_->Fires(F::kBadSequence, version)) {
      // Two ahead of the echoed sequence. The length 20 is right for the header and four words, so
      // the sequence is the only thing wrong.
      PutHead(uint8_t(echo_ + 2), 5, 20);
      for (uint32_t w : {version, size, count, checksum}) PutU32(&out_, w);
      mute_ = true;
    } else if (state_->Fires(F::kShortFrame, version)) {
      // Three words make a frame of 16 bytes, without the checksum.
      Put(5, {version, size, count});
      mute_ = true;
    } else if (state_->Fires(F::kLengthOutOfRange, version)) {
      // The header claims the low 16 bits of the fault value while 16 body bytes follow.
      PutHead(echo_, 5, value & 0xFFFF);
      for (uint32_t w : {version, size, count, checksum}) PutU32(&out_, w);
      mute_ = true;
    } else if (state_->Fires(F::kSizeOutOfRange, version)) {
      Put(5, {version, value, count, checksum});
      mute_ = true;
    } else if (state_->Fires(F::kCountOutOfRange, version)) {
      Put(5, {version, size, value, checksum});
      mute_ = true;
    }
    // Pump calls this only while unmuted, so mute_ here means that a broken announcement has just
    // gone out; no data follows it.
    if (mute_) return;
    // The odd frame goes ahead of the file, which is then sent as usual. Its type is the low byte
    // of the fault value.
    if (state_->Fires(F::kUnknownType, version)) Put(uint8_t(value), {0});
    if (state_->Fires(F::kUnasked, version)) {
      // This transfer goes out before the requested one. Its checksum is made for the other
      // version, so it is consistent in itself and wrong only in not being asked for.
      const uint32_t other = value ? value : version + 1;
      transfers_.push_back({other, size, count, ContentChecksum(other, file->bytes), payload, count});
    }
    Transfer t{version, size, count, checksum, payload, count};
    if (state_->Fires(F::kWrongChecksum, version)) t.checksum ^= 1;
    // A file of 100 bytes packed to 60 is announced with a count of 101 and sent as 60 payload
    // bytes and 41 zeros.
    if (state_->Fires(F::kCountAboveSize, version)) t.count = t.wire = size + 1;
    if (state_->Fires(F::kDataPastCount, version)) {
      // A packed size of 60 is announced as it is, but 61 bytes are sent, the last one a zero.
      t.wire = count + 1;
      t.extraInLast = true;
    }
    t.disconnect = state_->Fires(F::kDisconnect, version);
    t.repeat = state_->Fires(F::kTwice, version);
    transfers_.push_back(std::move(t));
  }

  // Sends what the window allows.
  bool Pump() {
    if (!helloAnswered_) return true;
    // At least 1, because Start refuses frames below 5 bytes; with 0 the loop would never advance.
    const size_t frameData = state_->options.dataFrameSize - 4;
    const bool ignoreWindow = state_->options.fault == LoopbackFileFault::kIgnoreWindow;
    while (!mute_ && !closing_) {
      if (transfers_.empty()) {
        if (queue_.empty()) break;
        // A held request is set aside rather than waited for, so the ones behind it are still
        // served.
        if (state_->Held(queue_.front().first)) {
          parked_.push_back(queue_.front());
          queue_.pop_front();
          // Only the first held request of the whole server starts the releaser's clock.
          if (!state_->heldSince) {
            state_->heldSince = std::chrono::steady_clock::now();
            state_->changed.notify_all();
          }
          continue;
        }
        StartNext();
        continue;
      }
      Transfer& t = transfers_.front();
      if (!t.started) {
        // The announcement is sent even with the window closed, which limits data bytes alone.
        Put(5, {t.version, t.size, t.count, t.checksum});
        t.started = true;
      }
      if (t.offset == t.wire) {
        // The second pass starts from nothing, so the announcement is repeated along with the
        // data.
        if (t.repeat) {
          t.repeat = false;
          t.started = false;
          t.offset = 0;
        } else {
          transfers_.pop_front();
        }
        continue;
      }
      // With a window of 16,384 and 16,000 bytes unacknowledged, 384 may go. The comparison comes
      // first because the window may have shrunk below what is outstanding, and the subtraction
      // would wrap.
      const size_t room = ignoreWindow ? SIZE_MAX : window_ > unacknowledged_ ? window_ - unacknowledged_ : 0;
      if (!room) break;
      size_t chunk = std::min({frameData, room, t.wire - t.offset});
      // The byte past the count rides in the file's last frame where it fits.
      if (t.extraInLast && t.wire - t.offset - chunk == 1 && chunk < kLongestFrame - 4) ++chunk;
      PutHead(echo_, 6, uint32_t(4 + chunk));
      // Zeros fill whatever the payload does not cover, which happens only when a fault made wire
      // longer than it.
      const size_t fromPayload = t.offset < t.payload->size() ? std::min(chunk, t.payload->size() - t.offset) : 0;
      out_.insert(out_.end(), t.payload->begin() + long(t.offset), t.payload->begin() + long(t.offset + fromPayload));
      out_.insert(out_.end(), chunk - fromPayload, 0);
      t.offset += chunk;
      unacknowledged_ += chunk;
      // Cuts off at the first frame that reaches half: of 1,000 bytes in frames of 400, after the
      // second. What is gathered is flushed first, so the client really receives that part.
      if (t.disconnect && t.offset * 2 >= t.wire) {
        Flush();
        shutdown(Socket(), SHUT_RDWR);
        closing_ = true;
        break;
      }
      // Keeps out_ from growing to the size of whole files when the window is wide or ignored.
      if (out_.size() >= kFlushAt && !Flush()) return false;
    }
    return true;
  }

  std::shared_ptr<State> state_;
  uint32_t connection_ = 0;
  std::vector<uint8_t> in_, out_;
  bool preambleSeen_ = false, helloSeen_ = false, helloHeld_ = false, helloAnswered_ = false;
  bool mute_ = false;     // nothing more goes out
  bool closing_ = false;  // the connection is to close
  uint8_t echo_ = kHelloSequence;      // the latest client sequence received
  uint8_t echoSent_ = kHelloSequence;  // the latest one sent back
  uint32_t window_ = kFirstWindow;
  // Data bytes only; headers and announcements are not counted against the window.
  uint64_t unacknowledged_ = 0;
  std::deque<std::pair<uint32_t, uint32_t>> queue_;  // (version, have) not yet taken on
  std::deque<std::pair<uint32_t, uint32_t>> parked_; // held requests, in order
  std::deque<Transfer> transfers_;                   // the file in transfer first
  uint32_t lastTaken_ = 0;
};

}  // namespace

LoopbackFileServer::LoopbackFileServer(std::shared_ptr<const ContentFolder> content, LoopbackFileOptions options)
    : state_(std::make_shared<State>()) {
  state_->content = std::move(content);
  state_->options = options;
  // emplace keeps the first file when two share a version id.
  for (const ContentFile& f : state_->content->files) state_->byVersion.emplace(f.versionId, &f);
}

LoopbackFileServer::~LoopbackFileServer() { Stop(); }

bool LoopbackFileServer::Start(const std::string& address, uint16_t port, std::string* error) {
  const uint32_t frame = state_->options.dataFrameSize;
  // 5 is the header and one data byte, the least that makes progress.
  if (frame < 5 || frame > kLongestFrame) {
    if (error) *error = "data frames must be 5 to 32772 bytes, not " + std::to_string(frame);
    return false;
  }
  std::string check;
  uint16_t ignored = 0;
  // The parser wants a port as well, so one is added; only its verdict on the address is used.
  // This comes before the listener is started.
  if (!LoopbackParseAddress(address + ":0", &check, &ignored)) {
    if (error) *error = "not a loopback address: " + address;
    return false;
  }
  auto state = state_;
  // The sessions get the shared state, not the server object.
  if (!listener_.Start(address, port, [state] { return std::make_unique<FileSession>(state); }, error)) return false;
  // Without holdMs only ReleaseFiles lets held files go. Assigning over a thread that is still
  // joinable would end the process, hence the check.
  if (state_->options.holdMs && !releaser_.joinable()) releaser_ = std::thread([this] { ReleaseOnTime(); });
  return true;
}

// Waits for the first held request, then for the rest of its time. With holdMs 500, a request held
// 300 ms after the first waits only 200 ms. It fires once and the thread ends.
void LoopbackFileServer::ReleaseOnTime() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->changed.wait(lock, [this] { return state_->releaserStop || state_->heldSince.has_value(); });
  if (state_->releaserStop) return;
  const auto due = *state_->heldSince + std::chrono::milliseconds(state_->options.holdMs);
  // True only when told to stop; reaching the due time gives false and goes on to the release.
  if (state_->changed.wait_until(lock, due, [this] { return state_->releaserStop; })) return;
  // Must be set before the sessions run, or Pump would find the same requests held and set them
  // aside again.
  state_->filesReleased = true;
  for (FileSession* s : state_->sessions) s->ReleaseFiles();
  state_->changed.notify_all();
}

void LoopbackFileServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(state_->socketMutex);
    state_->stopping = true;
    // Comes before anything that needs the state's mutex: a session blocked in a send holds that
    // mutex, and the shutdown makes the send return.
    for (int fd : state_->sockets) shutdown(fd, SHUT_RDWR);
  }
  if (releaser_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->releaserStop = true;
      // The lock ends with this block, before the join, because the releaser has to take the mutex
      // again to wake up and leave.
      state_->changed.notify_all();
    }
    releaser_.join();
  }
  listener_.Stop();
}

void LoopbackFileServer::Release() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->released = true;
  // Sessions whose hello is not held ignore this, so calling it again does no harm.
  for (FileSession* s : state_->sessions) s->ReleaseHello();
  state_->changed.notify_all();
}

void LoopbackFileServer::ReleaseFiles() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->filesReleased = true;
  for (FileSession* s : state_->sessions) s->ReleaseFiles();
  state_->changed.notify_all();
}

std::vector<LoopbackFileFrame> LoopbackFileServer::Transcript() const {
  // Returns a copy, since sessions may go on adding frames once the lock is gone.
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->transcript;
}

std::vector<std::string> LoopbackFileServer::Errors() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->errors;
}

bool LoopbackFileServer::WaitUntil(const std::function<bool(const std::vector<LoopbackFileFrame>&)>& done,
                                   int timeoutMs) const {
  // The condition is tested at once and after each signal; a timeout returns its last result. It
  // runs under the state's mutex, so it must look only at the frames passed in: calling Transcript
  // or Errors from it would deadlock.
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return done(state_->transcript); });
}
