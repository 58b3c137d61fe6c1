#pragma once
// Shared by the crash tests: a report folder per test that the death-test
// child (a fresh run of the same test) finds again, and a loopback SMTP relay.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

// The folder that parent and child agree on: its name travels in the
// environment, which the child inherits.
std::string CrashTestDir();
void CrashTestRemoveLog();
// Points the report folder at CrashTestDir() and tells the crash report (call
// in the child).
void CrashTestUseDir();
std::string CrashTestReadLog();

// A relay on 127.0.0.1 that records every byte it receives and answers one
// connection with a scripted dialogue.
struct SmtpScript {
  std::string greeting = "220 relay ready\r\n";
  std::string heloReply = "250 hello\r\n";
  std::string rcptReply = "250 ok\r\n";
  bool dropAfterData = false;  // close instead of answering the final dot
  bool silent = false;         // accept and never answer
  // Multi-line replies: the relay pauses before the final line and notes
  // whether the client spoke before it came.
  uint32_t pauseMs = 50;
};

class SmtpRelay {
 public:
  explicit SmtpRelay(SmtpScript script = {});
  ~SmtpRelay();
  uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Waits for the session to end and returns what the client sent.
  std::string Transcript();
  // Stops waiting for a client and returns what was received.
  std::string Stop();
  // The client sent something while a reply still had lines to come.
  bool spokeEarly() const { return early_; }

 private:
  void Serve();
  SmtpScript script_;
  int listen_ = -1;
  uint16_t port_ = 0;
  std::string received_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  bool early_ = false;
};
