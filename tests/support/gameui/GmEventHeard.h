#pragma once
// A frame under the root that listens to game events and keeps what it heard
// as text, in order: chat posts as "post <channel> <text spy>", agents' chat
// lines as "agent line <channel> <agent>", other events as "event 0x<number>
// <value>" (the value word, or the record's address as "rec").
//
//   GmEventHeard heard({GameEvtCommText::kNumber, GameEvtGmAgentCommanderClose::kNumber});
//   ... EXPECT_EQ(heard.Take(), (std::vector<std::string>{"event 0x10000197 5"}));
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrApi.h"
#include "support/gameui/GmUiSpy.h"

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class GmEventHeard {
 public:
  // Events whose parameter is a record rather than a value.
  GmEventHeard(std::initializer_list<uint32_t> events, std::initializer_list<uint32_t> recordEvents = {})
      : records_(recordEvents) {
    Current() = this;
    frame_ = FrCreate(0, 0, 901, Proc, 0, nullptr);
    for (uint32_t e : events) FrListen(frame_, e);
    for (uint32_t e : recordEvents) FrListen(frame_, e);
  }
  ~GmEventHeard() {
    if (FrExists(frame_)) FrDestroy(frame_);
    Current() = nullptr;
  }
  GmEventHeard(const GmEventHeard&) = delete;
  GmEventHeard& operator=(const GmEventHeard&) = delete;

  std::vector<std::string> Take() { return std::exchange(lines, {}); }
  std::vector<std::string> lines;

 private:
  static GmEventHeard*& Current() {
    static GmEventHeard* s_current = nullptr;
    return s_current;
  }
  static uint32_t Proc(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    GmEventHeard* self = Current();
    if (!self || msg->message < 0x10000000) return 0;
    if (msg->message == GameEvtCommText::kNumber) {
      const auto* rec = GameEvtRecordOf<GameEvtCommText>(p1);
      self->lines.push_back("post " + std::to_string(rec->channel) + " " + GmTextSpy(rec->text));
      return 0;
    }
    if (msg->message == GameEvtCharChatAgent::kNumber) {
      const auto* rec = GameEvtRecordOf<GameEvtCharChatAgent>(p1);
      self->lines.push_back("agent line " + std::to_string(rec->channel) + " " + std::to_string(rec->agent));
      return 0;
    }
    char line[48];
    bool record = false;
    for (uint32_t e : self->records_) record |= e == msg->message;
    if (record)
      std::snprintf(line, sizeof line, "event 0x%X rec", unsigned(msg->message));
    else
      std::snprintf(line, sizeof line, "event 0x%X %u", unsigned(msg->message), unsigned(p1));
    self->lines.push_back(line);
    return 0;
  }
  std::vector<uint32_t> records_;
  FrId frame_ = 0;
};
