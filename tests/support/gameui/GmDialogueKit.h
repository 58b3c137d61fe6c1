#pragma once
// The NPC dialogue and mission selection windows' fixture: the game-UI kit
// over the recording agent view, with the player's own character in the real
// character client (so that its dialogue choices reach the server half of
// the rig), a speaker with a character view, and helpers that place a window
// on the screen and find its frames' centres for the input driver.
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Dialogs/GmNpcMissionApi.h"
#include "support/gameui/GmOwnCharacter.h"
#include "support/gameui/GmUiKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <memory>
#include <string>
#include <vector>

class GmDialogueKit : public GmUiKit {
 protected:
  static constexpr uint32_t kOwnAgent = 30, kOwnPlayer = 1, kSpeaker = 11;
  static constexpr int32_t kNpcChild = int32_t(GM_CHILD_WINDOW_FIRST) + 25;
  static constexpr int32_t kMissionChild = int32_t(GM_CHILD_WINDOW_FIRST) + 42;

  void SetUp() override {
    GmUiKit::SetUp();
    av_ = std::make_unique<AvRecorderScope>();
    AvRecorder::Get().CreateChar(kSpeaker, 0, 0);
    OwnCharacter(0);
  }
  void TearDown() override {
    GmOwnCharacterForget();
    av_.reset();
    GmUiKit::TearDown();
  }

  // The player's own character with these state flags (the character
  // client's guard reads them), or none.
  static void OwnCharacter(uint32_t stateFlags) { GmOwnCharacter(kOwnAgent, kOwnPlayer, stateFlags); }
  static void NoCharacter() { GmOwnCharacterForget(); }
  // The speaker as the server makes an NPC: record 1 named Mira (86), and its
  // agent of that record in the agent world.
  void NameSpeaker() {
    Send(86, {{1, "1"}, {2, "0x3E0E0"}, {4, "0x64000000"}, {6, "0x200"}, {8, "5"}, {9, EncodedField("Mira")}});
    if (!AgIsAgentPresent(kSpeaker)) AgCreateAgent(WsStandingAgent(kSpeaker, 1, 0x20000001, 100, 0));
  }

  // An encoded literal as a loopback text value, and as the program holds it.
  static std::string EncodedField(const std::string& text) { return "\"\\u0108\\u0107" + text + "\\u0001\""; }
  static std::u16string Encoded(const std::u16string& text) { return u"\u0108\u0107" + text + u"\u0001"; }

  // A window of the registry's row under the game-view stand-in, laid out at
  // (x, y) with this size.
  FrId OpenAt(int32_t child, FrProc proc, const void* rec, const wchar* name, Vec2 pos, Vec2 size) {
    const FrId window = view().Open(child, proc, reinterpret_cast<uintptr_t>(rec), 0x20, name);
    if (window) FrSetRect(window, pos, size);
    Frame();
    Frame();
    return window;
  }
  // The dialogue window as the game view opens it on the speaker's text.
  FrId OpenNpc(uint32_t speakerKind, uint32_t speaker, const std::u16string& text) {
    const std::u16string encoded = Encoded(text);
    const GameEvtSpeakerTextRec rec{speakerKind, speaker, encoded.c_str()};
    npc = OpenAt(kNpcChild, NPCInteractProc, &rec, u"NPCInteract", {200, 200}, {400, 400});
    return npc;
  }
  // An answer from the server (message 126).
  void Answer(uint32_t kind, const std::string& text, uint32_t value, uint32_t extra = 0) {
    Send(126, {{1, std::to_string(kind)}, {2, EncodedField(text)}, {3, std::to_string(value)},
               {4, std::to_string(extra)}});
    Frame();
  }
  FrId Body() const {
    const FrId view = npc ? FrGetChild(npc, GM_NPC_CHILD_VIEW) : 0;
    return view ? CtlViewGetContent(view) : 0;
  }
  // The body's (or the window's) children of one id, in child order.
  static std::vector<FrId> Kids(FrId parent, int32_t id) {
    std::vector<FrId> out;
    for (FrId c = parent ? FrGetRelative(parent, 1, 0) : 0; c; c = FrGetRelative(parent, 5, c))
      if (FrGetChildId(c) == id) out.push_back(c);
    return out;
  }
  // The buttons of the body in child order, as "A" (answer) and "L" (link).
  std::string ButtonOrder() const {
    std::string out;
    for (FrId c = Body() ? FrGetRelative(Body(), 1, 0) : 0; c; c = FrGetRelative(Body(), 5, c))
      if (FrGetChildId(c) == GM_NPC_BODY_ANSWER || FrGetChildId(c) == GM_NPC_BODY_LINK)
        out += FrGetChildId(c) == GM_NPC_BODY_ANSWER ? "A" : "L";
    return out;
  }
  static Vec2 Size(FrId frame) {
    Vec2 size{0, 0};
    FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    return size;
  }
  static Vec2 Pos(FrId frame) {
    Vec2 pos{0, 0};
    FrGetGeometry(frame, &pos, nullptr, nullptr, nullptr);
    return pos;
  }
  static Vec2 Centre(FrId frame) {
    const Vec2 size = Size(frame);
    return FrMapPoint(frame, {size.x / 2, size.y / 2}, 0);
  }
  // The choices the client sent as message `id` since the last call.
  std::vector<uint32_t> Choices(uint32_t id) {
    std::vector<uint32_t> out;
    for (const auto& words : SentOf(id))
      if (!words.empty()) out.push_back(words[0]);
    return out;
  }

  FrId npc = 0;

 private:
  std::unique_ptr<AvRecorderScope> av_;
};
