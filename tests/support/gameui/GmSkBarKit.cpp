/*
 * Builds a skill bar in the test view and logs as text the control messages its slot icons
 * receive. MakeBar puts a handler on each icon, the handler appends to one log shared by the file,
 * and Icons takes lines out of it. TearDown frees the log.
 */
#include "support/gameui/GmSkBarKit.h"

#include "Game/Controls/GmCtlSkImageApi.h"

#include <cstdio>

namespace {

std::vector<std::pair<uint32_t, std::string>>* s_gmSkBarIconLog = nullptr;

std::string GmSkBarNum(float f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", double(f));
  return buf;
}

uint32_t GmSkBarIconRecorder(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Messages outside this range, or arriving with no log, are not noted; either way they go on to
  // the next procedure.
  if (s_gmSkBarIconLog && msg->message >= FR_MSG_FIRST_CONTROL && msg->message < 0x10000000) {
    std::string line = std::to_string(msg->message) + " ";
    switch (msg->message) {
      case GM_SKIMG_CHARGE: {
        const auto* v = reinterpret_cast<const uint32_t*>(p1);
        line += v ? "(" + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ")" : "none";
        break;
      }
      case GM_SKIMG_RECHARGE: {
        const auto* v = reinterpret_cast<const float*>(p1);
        line += v ? "(" + GmSkBarNum(v[0]) + ", " + GmSkBarNum(v[1]) + ")" : "none";
        break;
      }
      case GM_SKIMG_CHARGE_TIMER: line += GmSkBarNum(*reinterpret_cast<const float*>(p1)); break;
      default: line += std::to_string(p1); break;
    }
    // The icon is a child of its slot, so the parent's child id is the slot number.
    s_gmSkBarIconLog->emplace_back(uint32_t(FrGetChildId(FrGetParent(msg->frameId))), line);
  }
  return FrCallNextProc(msg, p1, p2);
}

}  // namespace

void GmSkBarKit::TearDown() {
  // With the pointer null, the handler stays quiet if icons get messages during the base teardown.
  delete s_gmSkBarIconLog;
  s_gmSkBarIconLog = nullptr;
  GmSkIconKit::TearDown();
}

FrId GmSkBarKit::MakeBar(uint32_t style, uint32_t agent, Vec2 size) {
  bar_ = view().Open(101, GmSkBarProcOwn, 0, style);
  FrSetRect(bar_, Vec2{0, 0}, size);
  FrSendMsg(bar_, GM_SKBAR_MSG_AGENT, agent, 0);
  Frame();
  if (!s_gmSkBarIconLog) s_gmSkBarIconLog = new std::vector<std::pair<uint32_t, std::string>>();
  // A second bar in one test starts with an empty log.
  s_gmSkBarIconLog->clear();
  for (uint32_t i = 0; i < GM_SKBAR_SLOTS; ++i) FrAddHandler(SlotIcon(i), GmSkBarIconRecorder, 0);
  return bar_;
}

GmHudLines GmSkBarKit::Icons(uint32_t slot) {
  GmHudLines out;
  if (!s_gmSkBarIconLog) return out;
  // Lines of other slots go back into the log in their order: Icons(3) leaves those of slot 5 for
  // a later call.
  std::vector<std::pair<uint32_t, std::string>> kept;
  for (auto& [s, line] : *s_gmSkBarIconLog)
    if (slot == 8)
      out.push_back(std::to_string(s) + ": " + line);
    else if (s == slot)
      out.push_back(line);
    else
      kept.emplace_back(s, std::move(line));
  *s_gmSkBarIconLog = std::move(kept);
  return out;
}
