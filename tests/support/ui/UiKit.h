#pragma once
// The fixture of the UI's screen tests, on the control kit (the frame kit on
// the renderer's capture, a test font, string files in an in-memory archive),
// with the UI's content set in that archive (ContentUi.h):
//   UseUiStrings, UseUiForms  the set's texts of a language ("Text id": the
//              id form) and its form file registered as the start-up
//              registers them; UseUiWords, UseUiFonts the texts a person reads,
//              and the start-up's fonts and text styles over the set's faces;
//   host       a parent of the screen's size (1200 x 900) that hosts one
//              screen alone and records what it reports (UiKitNotes());
//   Find       frames by a path of names and child ids ("UiKitHost/Login/6");
//   Click      a control clicked by its message or by the mouse at its centre;
//   Type       text typed into the focused edit, a character at a time;
//   PostConn   a connection-layer event posted as the layer posts one
//              (event 35), heard by the frames that listen to 66;
//   shell      the pages opened through the shell, none started;
//   Events()   every game event broadcast, kept as sent (include
//              support/worldstate/WsEventRecorder.h to read them);
//   Sound()    the recording sound devices in the sound system's slots
//              (support/worldstate/WsSound.h; Sound().Start() starts sound);
//   secrets    at teardown no log line may hold one of the kit's passwords
//              (kUiKitSecrets): a test that leaks one fails.
//
//   class LoginTest : public UiKit {};
//   TEST_F(LoginTest, X) {
//     const FrId screen = FrCreate(host, 0, 0, MyScreenProc, 0, u"Login");
//     Click(Find("UiKitHost/Login/6"));
//     EXPECT_EQ(UiKitNoteCodes(host, 46), (std::vector<uint32_t>{6}));
//   }
#include "support/controls/CtlKit.h"
#include "support/ui/UiKitCore.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

class WsEventRecorder;
class WsSound;

// Its code is in fixture/UiKit.cpp (XqUiFixture), so a test file compiles
// only what it uses.
class UiKit : public CtlKit {
 protected:
  UiKit();
  ~UiKit() override;
  void SetUp() override;
  void TearDown() override;
  // The password check of every test's teardown (a test of the check itself
  // calls it earlier and takes the leaks away).
  virtual void CheckSecrets();

  static FrId Find(const std::string& path) { return UiKitFind(path); }
  // Clicks a button by its activation message (15, code 1); answers 1 when it clicked.
  static uint32_t Click(FrId control);
  // Presses and releases the left button at the frame's centre, as a player does.
  void MouseClick(FrId frame);
  // Focuses the edit and types the text into it, a key at a time.
  void Type(FrId edit, const std::u16string& text);
  // Types the text, a key at a time, wherever the focus is now.
  void TypeHere(const std::u16string& text);
  // The set's string files of `language` (0 or 2) registered from the
  // language table, and the language made current.
  static void UseUiStrings(uint32_t language);
  // The set's form file loaded into the framework.
  static void UseUiForms();
  // The fonts and text styles as the start-up registers them, over the set's
  // font files, in place of the kit's test font.
  static void UseUiFonts();
  // The set's texts as a person reads them (ContentUiTexts::kWords) in place
  // of the id form the kit puts, registered and made current as
  // UseUiStrings(0) does (one or the other in a test).
  void UseUiWords();
  // A frame procedure that passes everything on: a screen made empty.
  static uint32_t EmptyFrameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); }
  // The stage's models (the art table's models) in the kit's archive, expanded
  // already: the archive is read-only, and a delivered model is expanded into
  // it when it loads. For tests that make the pre-game frame; `plain`: the
  // plain art's models (make run's), else the patterned art's cube.
  void UseUiStageModels(bool plain = false);
  // Posts a connection-layer event as the layer does (event 35).
  void PostConn(uint32_t kind, uint32_t word, const void* data, uint32_t size);
  // The texels of an art texture of the set, drawn as a plain rectangle, and
  // its first texel.
  std::vector<uint32_t> ArtTexels(uint32_t fileId);
  uint32_t ArtColour(uint32_t fileId) {
    const std::vector<uint32_t> texels = ArtTexels(fileId);
    return texels.empty() ? 0 : texels[0];
  }
  // Scripted procedure `proc` passes every message on (for `frame` alone, or
  // 0: every frame), so a test may push it and script a few messages of its own.
  void ScriptPassOn(uint32_t proc, FrId frame = 0);
  // The text a control sends itself with message `msgNo` to draw it, caught
  // for one frame by scripted procedure 3 pushed on top.
  std::u16string TextSentToDraw(FrId control, uint32_t msgNo);
  // A frame's margins (message 19) as (x0, y0, x1, y1).
  static std::array<float, 4> MarginsOf(FrId frame) {
    const FrRect m = FrGetMargins(frame);
    return {m.x0, m.y0, m.x1, m.y1};
  }
  // Whether every texel of the model's texture is the art texture's (each
  // art file's texels are read once a test).
  bool ShowsArt(HGrModel model, uint32_t fileId);
  // The art texture of `candidates` the model shows, 0 for none.
  uint32_t ArtShown(HGrModel model, const std::vector<uint32_t>& candidates);
  // The image-list cell a one-quad model shows: the centre of its texture
  // coordinates on a page of cells of `cell` size, numbered by rows.
  static uint32_t CellShown(HGrModel model, Vec2 cell, Vec2 page);
  WsEventRecorder& Events() { return *m_events; }
  WsSound& Sound() { return *m_sound; }

  FrId host = 0;
  std::unique_ptr<UiKitShellWatch> shell;
  std::unique_ptr<UiKitSecretWatch> secrets;

 private:
  std::unique_ptr<WsEventRecorder> m_events;
  std::unique_ptr<WsSound> m_sound;
  std::map<uint32_t, std::vector<uint32_t>> m_artTexels;
};
