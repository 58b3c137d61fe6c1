#pragma once
// The server half of a message connection: the server handshake and a
// side-1 connection that enciphers, parses and sends exactly as the client's
// does. Every loopback server that speaks the message protocol builds on it.
// No test framework here.
#include "Net/Msg/MsgApi.h"

#include <cstdint>
#include <functional>
#include <vector>

class LoopbackMsgServer {
 public:
  // Where handshake records and flushed bytes go.
  using Output = std::function<void(const void* data, uint32_t length)>;

  // Null connection when no server side (side 1) of the channel is registered.
  LoopbackMsgServer(uint32_t channelId, Output output);
  ~LoopbackMsgServer();
  LoopbackMsgServer(const LoopbackMsgServer&) = delete;
  LoopbackMsgServer& operator=(const LoopbackMsgServer&) = delete;

  // Bytes the client sends before its key record (the connection layer's
  // greeting); they are skipped.
  void SetGreetingSize(uint32_t size) { greetingLeft_ = size; }
  // Answer the key record with a refusal carrying `code` instead of a seed.
  void SetRefusal(uint32_t code) { refusal_ = code; }
  // A fixed seed instead of a random one (benchmarks and fuzz replays).
  void SetSeed(const uint8_t seed[MSG_KEY_SIZE]);

  // Takes received bytes: greeting, key record, then the message stream,
  // which goes to the channel's handlers with `user`. False once the
  // connection failed; it stays failed.
  bool Receive(const void* bytes, uint32_t length, void* user);

  MsgConn* Conn() const { return conn_; }
  bool Keyed() const { return conn_ && MsgConnState(conn_) == MSG_STATE_KEYED; }

 private:
  static void Emit(void* self, const void* data, uint32_t length);
  bool OnKeyRecord(const uint8_t* payload, uint32_t size);

  Output output_;
  MsgConn* conn_ = nullptr;
  uint32_t greetingLeft_ = 0;
  uint32_t refusal_ = 0;
  bool fixedSeed_ = false;
  bool failed_ = false;
  uint8_t seed_[MSG_KEY_SIZE] = {};
  std::vector<uint8_t> record_;  // the key record, until complete
};

// The shared value's key material for a client public value (little-endian
// bytes) under the built-in key: the first 20 bytes of A^y mod p, zero-padded.
void LoopbackMsgKeyMaterial(const uint8_t* pub, uint32_t size, uint8_t out[MSG_KEY_SIZE]);
