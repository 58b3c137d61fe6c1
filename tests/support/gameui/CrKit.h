#pragma once
// Character creation's fixture: the game-UI kit with the preferences at
// their defaults, a seeded generator, the recording agent view, a listener
// that keeps the creation context's events, and (for the window) a Game
// frame stand-in that keeps its notifications with a pre-game frame under it
// that answers the current slot index and keeps the camera modes it is sent.
#include "Base/rtl/RandomApi.h"
#include "Base/rtl/TimeApi.h"
#include "Game/Windows/CharCreate/CrApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/UiGameApi.h"
#include "Ui/UiPregameApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmUiKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// What the kit's frames saw: context events as "20000000:3" (the argument
// only where the event has one), the Game frame's notifications as "8", the
// camera modes sent to the pre-game frame; the extent the pre-game frame answers.
struct CrKitSeen {
  std::vector<std::string> events;
  std::vector<uint32_t> notes;
  std::vector<uintptr_t> noteValues;
  std::vector<uint32_t> cameras;
  int32_t slotIndex = 2;
  float extent[2] = {0, 0};  // the creation character's projected extent (bottom, top)
  std::vector<std::string> playCommands;
  // The creation character's looks as the doll sent them: items as
  // "item:kind", appearance words, focus requests.
  std::vector<std::string> items;
  std::vector<uint32_t> appearances, focus;
};
inline CrKitSeen& CrKitSeenNow() {
  static CrKitSeen seen;
  return seen;
}

inline void CrKitPlayCommand(const wchar* name) {
  std::string narrow;
  for (const wchar* c = name; *c; ++c) narrow += char(*c);
  CrKitSeenNow().playCommands.push_back(narrow);
}

inline uint32_t CrKitListenerProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const uint32_t m = msg->message;
  if (m >= CR_EVT_FIELD && m <= CR_EVT_STEP) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", m);
    std::string line = hex;
    if (m == CR_EVT_FIELD || m == CR_EVT_CHAPTER || m == CR_EVT_SLOT_ITEM) line += ":" + std::to_string(p1);
    CrKitSeenNow().events.push_back(line);
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}
inline uint32_t CrKitGameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY) {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
    if (rec->childId == UI_GAME_CHAR_CREATE && rec->code >= FR_NOTIFY_FIRST_PROGRAM) {
      CrKitSeenNow().notes.push_back(rec->code);
      CrKitSeenNow().noteValues.push_back(rec->p1);
    }
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}
inline uint32_t CrKitPregameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == UI_PREGAME_MSG_CREATION_INDEX && p2) {
    *reinterpret_cast<int32_t*>(p2) = CrKitSeenNow().slotIndex;
    return 0;
  }
  if (msg->message == UI_PREGAME_MSG_EXTENT && p2) {
    auto* out = reinterpret_cast<float*>(p2);
    out[0] = CrKitSeenNow().extent[0], out[1] = CrKitSeenNow().extent[1];
    return 0;
  }
  if (msg->message == UI_PREGAME_MSG_CREATION_ITEM) {
    CrKitSeenNow().items.push_back(std::to_string(p1) + ":" + std::to_string(p2));
    return 0;
  }
  if (msg->message == UI_PREGAME_MSG_APPEARANCE) {
    CrKitSeenNow().appearances.push_back(uint32_t(p1));
    return 0;
  }
  if (msg->message == UI_PREGAME_MSG_FOCUS_CREATION) {
    CrKitSeenNow().focus.push_back(uint32_t(p1));
    return 0;
  }
  if (msg->message == UI_PREGAME_MSG_CAMERA) {
    CrKitSeenNow().cameras.push_back(uint32_t(p1));
    return 0;
  }
  return FrCallNextProc(msg, p1, p2);
}

constexpr uint32_t kCrKitOwner = 10;
inline std::vector<LoopbackFieldValue> CrKitFields(std::initializer_list<uint32_t> values) {
  std::vector<LoopbackFieldValue> out;
  uint32_t n = 1;
  for (uint32_t v : values) out.push_back({n++, std::to_string(v)});
  return out;
}

class CrKit : public GmUiKit {
 protected:
  void SetUp() override {
    GmUiKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    av_ = std::make_unique<AvRecorderScope>();
    CrKitSeenNow() = {};
    RandSeed(11, 77);
    savedPlay_ = CharCreateTestSetPlayCommand(CrKitPlayCommand);
    listener_ = FrCreate(FrGetRoot(), 0, 900, CrKitListenerProc, 0, u"CrKitListener");
    for (uint32_t e = CR_EVT_FIELD; e <= CR_EVT_STEP; ++e) FrListen(listener_, e);
  }
  void TearDown() override {
    if (game_ && FrExists(game_)) FrDestroy(game_);
    if (listener_ && FrExists(listener_)) FrDestroy(listener_);
    game_ = pregame_ = window_ = listener_ = 0;
    CrKitSeenNow() = {};
    CharCreateTestSetPlayCommand(savedPlay_);
    av_.reset();
    prefs_.reset();
    GmUiKit::TearDown();
  }

  // The context events since the last call.
  std::vector<std::string> Events() { return std::exchange(CrKitSeenNow().events, {}); }
  static void Later(uint32_t ms) { TimeAdvanceFake(ms); }

  // The player's inventory with its equipment bag (server bag 2, nine
  // slots), as the server sends it.
  void Inventory() {
    Send(327, CrKitFields({kCrKitOwner, 0}));
    Send(322, CrKitFields({kCrKitOwner, 2, 0, 2, 9, 0}));
  }
  // An item the server puts on the creation character at item slot kind `kind`.
  uint32_t Equip(uint32_t id, uint32_t kind) {
    Send(354, CrKitFields({id, 0x3E0FF, 11, 0, 0, 0, 0, 0, 0}));
    std::vector<LoopbackFieldValue> details = CrKitFields({id, 0, 1});
    details.push_back({4, "\"\\u0101\""});
    Send(356, details);
    Send(321, CrKitFields({kCrKitOwner, id, 2, kind}));
    return id;
  }

  // The creation window as the Game frame makes it, over the pre-game frame.
  FrId OpenWindow(uint32_t playType = 0) {
    game_ = FrCreate(FrGetRoot(), FR_STYLE_FILL, 2, CrKitGameProc, 0, u"Game");
    pregame_ = FrCreate(game_, FR_STYLE_FILL, UI_GAME_PREGAME, CrKitPregameProc, 0, u"Pregame");
    data_ = {playType, pregame_};
    window_ = FrCreate(game_, FR_STYLE_FILL, UI_GAME_CHAR_CREATE, CharCreateProcOwn, reinterpret_cast<uintptr_t>(&data_),
                       u"CharCreate");
    FrSetLayer(window_, 1);
    return window_;
  }
  FrId Kid(int32_t id) const { return window_ ? FrGetChild(window_, id) : 0; }
  // The window's context, as it hands it to its children.
  CrContext* Ctx() const {
    CrContext* ctx = nullptr;
    if (window_) FrSendMsg(window_, CR_MSG_GET_CONTEXT, 0, reinterpret_cast<uintptr_t>(&ctx));
    return ctx;
  }

  FrId game_ = 0, pregame_ = 0, window_ = 0, listener_ = 0;
  UiCharCreateData data_{};

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
  std::unique_ptr<AvRecorderScope> av_;
  CharCreatePlayCommand savedPlay_ = nullptr;
};
