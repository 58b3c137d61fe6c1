#pragma once
// The program's start in-process against the loopback servers: the start-up
// driver's context procedure (ExeStartupCallback) run with a settings record
// in a harnessed interactive context, the UI's content set in its archive,
// a recording graphics adapter, the authentication server with the UI
// loopback kit's account and the game server its travel answers name
// (UiLoopbackKit.h); on request, a file server holding one character's
// part files (HoldPartFiles); or, on request, the whole drawing chain in a
// window of a chosen size with the world's content (DrawOnGlChain). Sockets
// are real, so stepping waits real time; the context's clock is the
// harness's fake one, and the game server's too when locked to it
// (LockstepGameServer). From the first step that finds the frames up until
// End, every text the program draws is watched (UiTextLines): End fails the
// test for each that does not read as words (an id without a word, a
// placeholder, a text the text layer could not make) and for each line that
// does not fit its frame (cut, past its edges, broken inside a word).
//
//   class RoadTest : public UiRoadKit {};
//   TEST_F(RoadTest, X) {
//     Begin({});
//     ASSERT_TRUE(StepUntilScreen(UI_SCREEN_LOGIN));
//   }
// Its code is in fixture/UiRoadKit.cpp (XqUiFixture).
#include "Main/ExeStartupApi.h"
#include "support/ui/UiKitCore.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct HostPortalAccount;
struct LoopbackAccount;
class LoopbackFileServer;
class LoopbackGameServer;
class LoopbackScriptLog;
class UiRoadRig;
class UiTextLines;
class WsEventRecorder;

// A second account of the servers and the portal ("kitother", the kit's
// password), with two characters of its own.
inline constexpr const char16_t* kUiRoadKitOtherAddress = u"other@accounts.example";

// With HoldPartFiles: the composite item the second character ("Oren Ash",
// of profession 1) wears, the composite catalogue's weapon
// (CONTENT_CATALOGUE_ITEM, kind 14), whose part files the archive lacks.
inline constexpr uint32_t kUiRoadKitPartItem = 24;
inline constexpr uint32_t kUiRoadKitPartKind = 14;
// The file server offers part file f as version kUiRoadKitPartVersions + f.
inline constexpr uint32_t kUiRoadKitPartVersions = 0x200000;

class UiRoadKit : public ::testing::Test {
 protected:
  UiRoadKit();
  ~UiRoadKit() override;
  void TearDown() override;

  // Starts the program's context with `settings` (and the start's switches;
  // PARAM_NOSOUND is on unless they name it).
  void Begin(const ExeClientSettings& settings, UiKitStartSpec spec = {});
  // Ends the program's context and stops the servers (the teardown does it
  // too), so that a table's next row begins anew.
  void End();
  // End() then checks that every drawn text reads as words but not that it
  // fits its place: for a walk through windows whose layout is still open.
  void CheckWordsOnly() { checkFits_ = false; }
  // Changes the server's account "kitacct" (before a sign-in).
  void EditAccount(const std::function<void(LoopbackAccount&)>& edit);
  // Changes the portal stand-in's accounts (the kit's by name, by address, the other's).
  void EditPortal(const std::function<void(std::vector<HostPortalAccount>&)>& edit);
  // Runs `fn` inside the interactive context at the next step.
  void InContext(std::function<void()> fn);
  // Steps (waiting real time) until `done`, asked inside the context, holds; false after 60 s.
  bool StepUntil(const std::function<bool()>& done);
  // Steps until the Game frame shows `screen` (UiGetScreen); the screens
  // seen on the way, each change once, are added to Screens().
  bool StepUntilScreen(uint32_t screen);
  const std::vector<uint32_t>& Screens() const { return screens_; }
  // Inside the context: a frame by path (UiKitFind), text typed into an edit
  // a key at a time, a button clicked by its activation message (1 when it
  // clicked).
  void Type(FrId edit, const std::u16string& text);
  uint32_t Click(FrId button);
  // On the login screen: the kit's password and `address` typed into the
  // login dialog and its login button clicked (1 when it clicked).
  uint32_t SignIn(const char16_t* address);
  // The lines of text drawn since the frames came up (the watch the kit
  // keeps for the words' check at End); read it inside the context.
  UiTextLines* TextLines();
  LoopbackScriptLog& AuthLog();
  LoopbackGameServer& GameServer();
  WsEventRecorder& Events() { return *events_; }

  // The game server goes down, closing its connections; started again, it
  // comes back on its address and port with the same session for the next
  // connection.
  void StopGameServer();
  void StartGameServer();

  // Before Begin: the game server answers the player's movement requests
  // once its script is done (its walk responder, as in `make run`).
  void WalkOnGameServer() { gameWalk_ = true; }
  // Before Begin: the program draws on the whole drawing chain (GrChain.h:
  // the real back end over the GL executor) in a window whose client area is
  // `width` x `height`, instead of on the recording adapter, so that
  // GrChain::Screen reads its frames. Drawing() tells whether a GL context
  // was at hand (a test without one should skip).
  void DrawOnGlChain(uint32_t width, uint32_t height) { glWidth_ = width, glHeight_ = height; }
  // Before Begin: the game server's script is make run's with `edit` applied
  // to its text (a scene that differs from the run's in a word, say).
  void EditGameScript(std::function<void(std::string& text)> edit) { scriptEdit_ = std::move(edit); }
  // After Begin with DrawOnGlChain: whether the program draws on the chain.
  bool Drawing() const;
  // `count` steps of the context, 20 ms each on its clock and in real time
  // (the game server's clock), or on the game server's too once it is locked
  // to the context (LockstepGameServer).
  void Steps(uint32_t count);
  // The frames the context runs in one second of its clock when the
  // scheduler is called back to back (as the worker calls it) and only its
  // own waits move the clock: what the frame loop's pacing alone allows.
  uint32_t FramesInASecond();
  // The window's focus gained or lost, as the window system tells it.
  void Focus(bool gained);
  // What the driver hears when it asks whether every window of the program
  // is hidden (minimised or unmapped): 1 yes, 0 no, -1 the program's own
  // answer (End puts that back).
  void HideWindows(int hidden);
  // From now on (best right after Begin) the game server's clock (its time
  // steps, the walk responder, its script's delays) is the context's: every
  // step of the context moves it on by as much, waits until the server has
  // answered what the step sent and run its due ticks, and until the
  // client's socket thread has handed all the server sent to the context,
  // which the next step then reads. Steps no longer wait real time. Runs are
  // then repeatable frame by frame: the timing of the sign-in (on the
  // authentication server's real time) no longer reaches the game.
  void LockstepGameServer();

  // Before Begin (for that run only, until End): the second character wears
  // kUiRoadKitPartItem, whose part files (PartFiles(), the catalogue's
  // weapon model and texture) the archive lacks. A file server (127.0.0.4)
  // holds them back; the download layer's file client, started as the
  // program's update check starts it, asks it for them, and what it stores
  // appears in the rig's archive at the next step of StepUntil.
  // ReleasePartFiles lets the server send them.
  void HoldPartFiles() { holdParts_ = true; }
  // Before Begin: the first character ("Hero") has this appearance word in
  // its summary (none given: 0, a character of no profession, drawn as none).
  void HeroAppearance(uint32_t appearance) { heroAppearance_ = appearance; }
  // Before Begin with DrawOnGlChain: the interface in make run's plain art
  // rather than the patterned test art.
  void PlainArt() { plainArt_ = true; }
  void ReleasePartFiles();
  static std::vector<uint32_t> PartFiles();
  LoopbackFileServer& FileServer();
  // The context's clock (ms) at the step that found every part file stored;
  // none until then.
  std::optional<uint32_t> PartFilesStoredAt() const;

 private:
  std::unique_ptr<WsEventRecorder> events_;
  std::unique_ptr<UiRoadRig> rig_;
  std::unique_ptr<UiKitSecretWatch> secrets_;
  // Adds the Game frame's screen to Screens() when it changed (none is no screen).
  void NoteScreen();
  // Starts the words' watch once the frames are up (inside the context).
  void WatchWords();
  std::unique_ptr<UiTextLines> words_;
  bool checkFits_ = true;
  std::vector<uint32_t> screens_;
  uint16_t gamePort_ = 0;
  bool gameWalk_ = false;
  bool holdParts_ = false;
  uint32_t heroAppearance_ = 0;
  bool plainArt_ = false;
  uint32_t glWidth_ = 0, glHeight_ = 0;
  std::function<void(std::string&)> scriptEdit_;
};
