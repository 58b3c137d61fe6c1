#pragma once
// A TCP listener on a chosen 127.0.0.x address and port for the loopback
// servers. One thread per listener accepts connections and runs every
// session: each accepted POSIX socket is handed to a new session, whose
// OnData sees the bytes in order. No test framework here.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackSession {
 public:
  virtual ~LoopbackSession() = default;
  // Called once the socket is known, before any data.
  virtual void OnOpen() {}
  // False closes the session.
  virtual bool OnData(const uint8_t* bytes, size_t length) = 0;
  // Called on the listener's thread just before the socket is closed.
  virtual void OnClose() {}
  // How often OnTick wants to run, in milliseconds (0: never).
  virtual uint32_t TickMs() const { return 0; }
  // Called on the listener's thread about every TickMs with the milliseconds
  // since the last call; false closes the session.
  virtual bool OnTick(uint32_t) { return true; }
  // The ticks count afresh from now (LoopbackListener::Sync): a session that
  // keeps part of a period of its own drops it.
  virtual void OnTicksRestarted() {}
  // Writes everything (blocking); false when the peer is gone.
  bool Send(const void* data, size_t length);
  int Socket() const { return fd_; }

 private:
  friend class LoopbackListener;
  int fd_ = -1;
  int64_t lastTickMs_ = -1;
  std::atomic<uint64_t>* sent_ = nullptr;  // the listener's count of bytes sent
};

class LoopbackListener {
 public:
  using Factory = std::function<std::unique_ptr<LoopbackSession>()>;
  LoopbackListener() = default;
  ~LoopbackListener() { Stop(); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // Binds `address` (dotted, 127.0.0.x) and `port` (0: any free port) and
  // starts the thread. False with `error` set when the address is refused.
  bool Start(const std::string& address, uint16_t port, Factory factory, std::string* error);
  // Closes every session and the listener; waits for the thread.
  void Stop();
  // Before Start: the clock the sessions' ticks read, in milliseconds
  // (default: the steady clock). A test's clock that moves only when the test
  // says keeps the server's time steps in step with the client's fake clock.
  void SetClock(std::function<int64_t()> nowMs) { clock_ = std::move(nowMs); }
  // Returns once the thread has read what the sessions had received by the
  // call, answered it and run the ticks that are due by the clock; with
  // `restartTicks` every session's ticks count from now on instead.
  void Sync(bool restartTicks = false);
  // Bytes its sessions have sent so far, all together.
  uint64_t BytesSent() const { return sent_.load(); }
  uint16_t Port() const { return port_; }
  // Sessions accepted so far.
  size_t Accepted() const;

 private:
  void Run();

  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  int syncFds_[2] = {-1, -1};
  std::function<int64_t()> clock_;
  std::condition_variable synced_;
  uint64_t syncAsked_ = 0, syncDone_ = 0;  // under mutex_
  bool restartTicks_ = false;              // under mutex_
  std::atomic<uint64_t> sent_{0};
  uint16_t port_ = 0;
  Factory factory_;
  std::thread thread_;
  mutable std::mutex mutex_;
  size_t accepted_ = 0;
};

// "127.0.0.2:7000" into its parts; false when malformed or not 127.x.x.x.
bool LoopbackParseAddress(const std::string& text, std::string* address, uint16_t* port);
