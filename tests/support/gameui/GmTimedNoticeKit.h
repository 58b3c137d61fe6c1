#pragma once
// The timed notices' suites' fixture: the game-UI kit over the recording
// agent view, the notices' neighbours stubbed (every answer a field, every
// sound and chat line recorded), and a scripted queue to host an item: it
// allows or refuses showing (notification 10), says whether another item
// waits (11), and records every other notification. The content set's
// strings are loaded (the skill icons' kit), so that texts decode and have lengths. Header only: the suites
// that use it link the notices' library, the kit does not.
//
//   FrId item = Host(GmHintProcOwn, &rec);     // under the queue, hidden until shown
//   queue.allow = 0;  ...  Send(item, 70);
//   Run(5.0f);  EXPECT_EQ(queue.Codes(), "7");
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/TimeApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Timed/GmTimedNoticeApi.h"
#include "support/gameui/GmTimedNoticeStub.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <string>
#include <vector>

// The queue an item lives under: notification 10 answers `allow`, 11
// answers `others`; every code an item sends is kept in order.
struct GmTimedNoticeQueueScript {
  uint32_t allow = 1, others = 0;
  std::vector<uint32_t> codes;
  std::string Codes() const {
    std::string out;
    for (uint32_t c : codes) out += (out.empty() ? "" : " ") + std::to_string(c);
    return out;
  }
};

class GmTimedNoticeKit : public GmSkIconKit {
 protected:
  void SetUp() override {
    GmSkIconKit::SetUp();
    UseSetStrings();
    Script() = &queue;
    host_ = view().Open(200, QueueProc);
    FrSetRect(host_, Vec2{312, 300}, Vec2{400, 200});
  }
  void TearDown() override {
    if (FrExists(host_)) FrDestroy(host_);
    Script() = nullptr;
    GmSkIconKit::TearDown();
  }

  // An item under the scripted queue, shown (as the queue shows its turn)
  // and given message 70 when `shown`.
  FrId Host(FrProc proc, const void* record, bool shown = true, uint32_t style = 0) {
    const FrId item = FrCreate(host_, style, next_++, proc, reinterpret_cast<uintptr_t>(record), nullptr);
    FrSetRect(item, Vec2{0, 0}, Vec2{400, 200});
    if (shown) FrSendMsg(item, GM_TIMED_MSG_SHOW, 0, 0);
    return item;
  }
  FrId host() const { return host_; }

  // Draws for `seconds` in frames of `ms`, the context clock (TimeGetMs) moving along.
  void Run(float seconds, uint32_t ms = 100) {
    for (float t = 0; t < seconds - 0.0005f; t += float(ms) / 1000) TimeAdvanceFake(ms), Frame(ms);
  }
  // An encoded literal text.
  static const wchar* Literal(const std::u16string& text) {
    static std::vector<std::u16string> kept;
    kept.push_back(text);
    return TextFormatId(TextIdLiteral, 7, kept.back().c_str(), 0);
  }

  GmTimedNoticeStub peers;
  GmTimedNoticeQueueScript queue;
  AvRecorderScope av;

 private:
  static GmTimedNoticeQueueScript*& Script() {
    static GmTimedNoticeQueueScript* script = nullptr;
    return script;
  }
  static uint32_t QueueProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CHILD_NOTIFY && Script()) {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      if (rec->code == GM_TIMED_NOTIFY_MAY_SHOW && rec->p1) *reinterpret_cast<uint32_t*>(rec->p1) = Script()->allow;
      if (rec->code == GM_TIMED_NOTIFY_OTHERS && rec->p1) *reinterpret_cast<uint32_t*>(rec->p1) = Script()->others;
      if (rec->code >= GM_TIMED_NOTIFY_CLOSE_HIDE && rec->code <= GM_TIMED_NOTIFY_OTHERS)
        if (rec->code != GM_TIMED_NOTIFY_MAY_SHOW && rec->code != GM_TIMED_NOTIFY_OTHERS)
          Script()->codes.push_back(rec->code);
    }
    return FrCallNextProc(msg, p1, p2);
  }

  FrId host_ = 0;
  int32_t next_ = 1;
};
