#pragma once
#include "Net/Proto/MissionMsgApi.h"
#include "support/MsgRecordedCall.h"

// The map's and the agent view's services of the mission block, recorded
// like the protocol clients' calls; installed while it lives.
class MsWorldRecorder : public MsWorld {
 public:
  MsWorldRecorder() : saved_(MsWorldGet()) { MsWorldSet(this); }
  ~MsWorldRecorder() override { MsWorldSet(saved_); }
  void MapEnvFade(uint32_t a, uint32_t b, float seconds) override {
    MsgRecordedCall& call = calls.Add("MapEnvFade");
    call.AddU32(a);
    call.AddU32(b);
    call.AddFloat(seconds);
  }
  void MapStartFireworks(uint32_t set) override { calls.Add("MapStartFireworks").AddU32(set); }
  void MapStopFireworks() override { calls.Add("MapStopFireworks"); }
  void AvPlayMusic(uint32_t entry) override { calls.Add("AvPlayMusic").AddU32(entry); }
  MsgCallLog calls;

 private:
  MsWorld* saved_;
};
