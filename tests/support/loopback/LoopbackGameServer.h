#pragma once
// The loopback game server: listens at the client's port on a loopback
// address, checks each connection's 64-byte greeting against the keys the
// loopback authentication server handed out in its travel answers, keys the
// connection and runs a channel-0 script on it. Messages are packed and
// parsed with the server side of every channel-0 table added here, so each
// game module's rows become scriptable by adding its table once. No test
// framework here.
#include "support/loopback/LoopbackCreate.h"
#include "support/loopback/LoopbackScript.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Keys the authentication server issued (message 9's key), shared by the
// servers of one process.
void LoopbackIssueGameKey(uint32_t key);
bool LoopbackGameKeyIssued(uint32_t key);
void LoopbackForgetGameKeys();

// Channel 0 as the server sees it: the game connection's rows and those of
// every table added with LoopbackGameAddTable.
const LoopbackProtocol& LoopbackGameProtocol();
// Field `field` of a record the game server received, as a word; false when
// the message is unknown or its record too short.
bool LoopbackGameWord(const LoopbackMessage& m, uint32_t field, uint32_t* out);
// A record of game message `id` made of `fields`; empty when they don't fit.
std::vector<uint8_t> LoopbackGamePack(uint32_t id, const std::vector<LoopbackFieldValue>& fields);
// A game module's table: its rows and the registration of its server side
// (called once, with LoopbackScriptHandler). Call before the first server starts.
void LoopbackGameAddTable(const MsgRowDesc* rows, uint32_t count, void (*registerServer)(MsgHandlerFn));
// Registers the server's side of channel 0 (once; servers do it when they
// start), for packing the server's messages without a server.
void LoopbackGameRegisterServerSides();

constexpr uint32_t LOOPBACK_GAME_BUILD = 36876;

struct LoopbackGameOptions {
  bool checkKey = true;  // refuse a greeting whose key was never issued
  // Once the script is done, answer the player's movement requests and send
  // the server's time steps (LoopbackWalk.h).
  bool walk = false;
  // Scripts by the greeting's key, in place of the server's own: a run's
  // account whose travel answers carry its own key plays its own session.
  std::map<uint32_t, LoopbackScript> keyScripts;
  // The greetings' keys whose sessions have the vendor services answered
  // after the script and during its waits (LoopbackServices.h).
  std::set<uint32_t> serviceKeys;
  // The greetings' keys whose sessions have the guild requests answered
  // after the script and during its waits (LoopbackGuild.h).
  std::set<uint32_t> guildKeys;
  // The greetings' keys whose sessions have the creation requests answered
  // during the script's waits and after it (LoopbackCreate.h), with what
  // makes the character. Only a key's first session plays its own script:
  // the later ones (the play of the created character) play the server's,
  // the player's agent (89) and the entered map (425) naming the character
  // made last on that key, with its appearance word.
  std::set<uint32_t> createKeys;
  LoopbackCreateMade created;
};

class LoopbackGameServer {
 public:
  explicit LoopbackGameServer(LoopbackGameOptions options = {}) : options_(options) {}
  ~LoopbackGameServer() { Stop(); }

  // The options of every later connection (before Start).
  void SetOptions(LoopbackGameOptions options) { options_ = std::move(options); }
  // The script of every later connection (default: none, the session just
  // waits). The keys of its redirects (426's f6) are issued.
  void SetScript(LoopbackScript script);
  bool Start(const std::string& address, uint16_t port, std::string* error);
  void Stop() { listener_.Stop(); }
  // The clock of its time steps and script delays (LoopbackListener::SetClock),
  // before Start; and a wait until it has answered what it received and run
  // its due ticks (LoopbackListener::Sync).
  void SetClock(std::function<int64_t()> nowMs) { listener_.SetClock(std::move(nowMs)); }
  void Sync(bool restartTicks = false) { listener_.Sync(restartTicks); }
  uint64_t BytesSent() const { return listener_.BytesSent(); }
  uint16_t Port() const { return listener_.Port(); }
  size_t Accepted() const { return listener_.Accepted(); }
  LoopbackScriptLog& Log() { return log_; }
  // The greetings received, in order, whether accepted or not.
  std::vector<std::vector<uint8_t>> Greetings() const;
  // Connections whose session ended (the client or the script closed).
  size_t Closed() const { return closed_.load(); }

 private:
  friend class LoopbackGameSession;
  LoopbackGameOptions options_;
  mutable std::mutex mutex_;
  std::unique_ptr<LoopbackScript> script_;
  std::vector<std::vector<uint8_t>> greetings_;
  std::set<uint32_t> createSessions_;  // the creation keys whose first session came
  std::map<uint32_t, LoopbackCreated> createdOn_;  // the character made last, by creation key
  std::array<uint8_t, 4> address_ = {127, 0, 0, 1};  // the IPv4 address it listens on
  std::array<uint8_t, 4> Address() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return address_;
  }
  LoopbackScriptLog log_;
  std::atomic<size_t> closed_{0};
  LoopbackListener listener_;
};
