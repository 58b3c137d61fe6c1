#pragma once
// Sockets in memory: swaps the socket slots of the platform procedures while
// it lives. A connect is recorded and stays pending; the test then delivers
// the notices (connected, failed, received, closed) on its own thread, as the
// socket thread would, and reads what the owner sent. A shut-down, or a
// notice answered with 0, queues the close, delivered by Pump() (never from
// inside the owner's call, as on the socket thread). No test framework here.
#include "Platform/Exe/ExeIoApi.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class FakeSockets {
 public:
  struct Socket {
    SockAddr dest{};
    SockNotifyFn notify = nullptr;
    uintptr_t user = 0;
    uintptr_t slot = 0;
    std::vector<uint8_t> init;      // the initial data
    std::vector<uint8_t> sent;      // sent since the last TakeSent
    std::vector<uint8_t> received;  // delivered and not consumed
    bool connected = false, failed = false, shut = false, closed = false, destroyed = false;
  };

  FakeSockets();
  ~FakeSockets();
  FakeSockets(const FakeSockets&) = delete;
  FakeSockets& operator=(const FakeSockets&) = delete;

  size_t Count() const;
  // Waits (real time, at most timeoutMs) until at least `n` connects were made.
  bool WaitCount(size_t n, int timeoutMs) const;
  // The socket of connect `i`, in the order they were made; the index of the
  // last connect to `addr` (network order), or -1.
  Socket& At(size_t i);
  int Find(uint32_t addr) const;

  // Notices: the result of the owner's notify procedure.
  int Connect(size_t i);
  void Fail(size_t i, uint32_t error);
  // Delivers bytes behind what is waiting unconsumed.
  int Receive(size_t i, const uint8_t* data, size_t size);
  int Receive(size_t i, const std::vector<uint8_t>& bytes) { return Receive(i, bytes.data(), bytes.size()); }
  // Closes as the peer would.
  void Close(size_t i);
  // Delivers the queued closes; true when there were any.
  bool Pump();

  std::vector<uint8_t> TakeSent(size_t i);
  // Sockets connected and not yet destroyed by their owner.
  size_t Live() const;

  static FakeSockets* Current();

 private:
  mutable std::mutex m_lock;
  std::vector<std::unique_ptr<Socket>> m_sockets;
  std::vector<size_t> m_closeQueue;
  ExeIoProcs m_saved{};
  friend struct FakeSocketProcs;
};
