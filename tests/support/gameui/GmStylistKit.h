#pragma once
// The stylist's and the mercenary roster's fixture: the game-UI kit with a
// peers stub that holds the player's look, equipment, credits, mercenary
// slots and name, and keeps the windows' requests as lines; a recording doll
// listener keeps the doll messages each frame got. Header only: the suites
// link the panels' library.
#include "Base/rtl/ArrayApi.h"
#include "Client/Character/ChCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Dolls/GmDollApi.h"
#include "Game/Windows/Panels/GmStylistApi.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmUiSpy.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

// An appearance word of fields face, hair colour, hair style, profession, height field, sex, skin.
inline uint32_t GmStylistWord(uint32_t face, uint32_t colour, uint32_t style, uint32_t profession, uint32_t height,
                              uint32_t sex, uint32_t skin) {
  return ChCliPackField(0, face) | ChCliPackField(1, colour) | ChCliPackField(2, style) |
         ChCliPackField(3, profession) | ChCliPackField(5, height) | ChCliPackField(6, sex) | ChCliPackField(7, skin);
}

// Requests as lines: "appearance 0x...", "sound 144759", "store 2 5", "dismiss 1".
class GmStylistStub : public GmStylistPeers {
 public:
  uint32_t Appearance() override { return appearance; }
  uint32_t EquipItem(uint32_t slot) override { return slot < 9 ? items[slot] : 0; }
  uint32_t ItemType(uint32_t item) override {
    const auto it = types.find(item);
    return it == types.end() ? 0 : it->second;
  }
  uint32_t DisplayFlags() override { return displayFlags; }
  uint32_t Feature(uint32_t id) override { return features[id]; }
  uint32_t ItemValue(uint32_t id) override { return itemValues[id]; }
  bool DeveloperMode() override { return developer; }
  const ChCliHeroEntry* Mercenary(uint32_t slot) override { return slot < 8 && present[slot] ? &heroes[slot] : nullptr; }
  const wchar* PlayerName() override { return player.c_str(); }
  void SendAppearance(uint32_t word) override {
    char s[32];
    snprintf(s, sizeof s, "appearance 0x%08x", word);
    lines.push_back(s);
  }
  void StoreMercenary(uint32_t slot, uint32_t word, uint32_t chatter) override {
    char s[48];
    snprintf(s, sizeof s, "store %u 0x%08x %u", slot, word, chatter);
    lines.push_back(s);
    Hero(slot, word, player);
  }
  void DismissMercenary(uint32_t slot) override {
    lines.push_back("dismiss " + std::to_string(slot));
    heroes[slot].lookComposite = 0;
    heroes[slot].name[0] = 0;
  }
  void PlaySound(uint32_t file) override { lines.push_back("sound " + std::to_string(file)); }
  uint32_t Random() override {
    const uint32_t r = randoms.empty() ? 0 : randoms.front();
    if (!randoms.empty()) randoms.erase(randoms.begin());
    return r;
  }

  // A mercenary slot's hero holding a copy (word not 0) or present and empty (word 0).
  void Hero(uint32_t slot, uint32_t word, const std::u16string& name, std::vector<uint32_t> looks = {}) {
    present[slot] = true;
    heroes[slot] = ChCliHeroEntry{};
    heroes[slot].heroId = 28 + slot;
    heroes[slot].lookComposite = word;
    for (size_t k = 0; k < looks.size() && k < CH_CLI_HERO_LOOK_WORDS; ++k) {
      heroes[slot].lookItems[k] = looks[k];
      heroes[slot].lookColors[k] = 100 + uint32_t(k);
    }
    for (size_t i = 0; i < name.size() && i + 1 < CH_CLI_HERO_NAME_CHARS; ++i) heroes[slot].name[i] = name[i];
  }
  std::vector<std::string> Take() { return std::exchange(lines, {}); }

  uint32_t appearance = 0;
  uint32_t items[9] = {};
  std::map<uint32_t, uint32_t> types;
  uint32_t displayFlags = 0;
  std::map<uint32_t, uint32_t> features, itemValues;
  bool developer = false;
  ChCliHeroEntry heroes[8];
  bool present[8] = {};
  std::u16string player = u"Hero";
  std::vector<uint32_t> randoms;
  std::vector<std::string> lines;
};

// The doll messages of every doll frame, as "<message> <words...>" lines per frame.
class GmDollRecorder {
 public:
  GmDollRecorder() {
    Current() = this;
    GmDollTestSetListener(&Listen);
  }
  ~GmDollRecorder() {
    GmDollTestSetListener(nullptr);
    Current() = nullptr;
  }
  GmDollRecorder(const GmDollRecorder&) = delete;
  GmDollRecorder& operator=(const GmDollRecorder&) = delete;

  std::vector<std::string> Take(FrId frame) { return std::exchange(lines_[frame], {}); }
  void Clear() { lines_.clear(); }
  // The last opacity a frame was given, -1 when none.
  float Opacity(FrId frame) const {
    const auto it = opacity_.find(frame);
    return it == opacity_.end() ? -1 : it->second;
  }

 private:
  static GmDollRecorder*& Current() {
    static GmDollRecorder* current = nullptr;
    return current;
  }
  static void Listen(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    GmDollRecorder* r = Current();
    if (!r) return;
    const auto* w = reinterpret_cast<const uint32_t*>(p1);
    std::string line = std::to_string(msg->message);
    auto words = [&](int n) {
      for (int i = 0; i < n; ++i) line += " " + std::to_string(w ? w[i] : 0);
    };
    switch (msg->message) {
      case GM_DOLL_MSG_ENTRY: {
        char s[16];
        snprintf(s, sizeof s, " 0x%08x", uint32_t(p1));
        line += s;
        break;
      }
      case GM_DOLL_MSG_RANGE: {
        char s[32];
        snprintf(s, sizeof s, " 0x%08x %u", w ? w[0] : 0, w ? w[1] : 0);
        line += s;
        break;
      }
      case GM_DOLL_MSG_SLOT_ITEM:
      case GM_DOLL_MSG_VIEW:
      case GM_DOLL_MSG_SLOT: words(3); break;
      case GM_DOLL_MSG_LOOK: words(2); break;
      case GM_DOLL_MSG_MODEL:
      case GM_DOLL_MSG_HIGHLIGHT: line += " " + std::to_string(p1); break;
      case GM_DOLL_MSG_OPACITY: {
        float f = 0;
        const auto bits = uint32_t(p1);
        memcpy(&f, &bits, sizeof f);
        r->opacity_[msg->frameId] = f;
        char s[16];
        snprintf(s, sizeof s, " %.2f", f);
        line += s;
        break;
      }
      default: return;  // the owner's own messages, passing by
    }
    r->lines_[msg->frameId].push_back(line);
  }

  std::map<FrId, std::vector<std::string>> lines_;
  std::map<FrId, float> opacity_;
};

class GmStylistKit : public GmUiKit {
 protected:
  static constexpr int32_t kHairChild = int32_t(GM_CHILD_WINDOW_FIRST) + 15;
  static constexpr int32_t kRosterChild = int32_t(GM_CHILD_WINDOW_FIRST) + 24;

  void SetUp() override {
    GmUiKit::SetUp();
    GmStylistTestSetPeers(&peers);
    GmStylistTestForgetLogs();
  }
  void TearDown() override {
    if (window && FrExists(window)) FrDestroy(window);
    GmStylistTestSetPeers(nullptr);
    GmStylistTestForgetLogs();
    GmUiKit::TearDown();
  }

  FrId OpenHair() {
    window = view().Open(kHairChild, HairStyleProc, 0, 0, u"HairStyle");
    FrSetRect(window, {100, 100}, {560, 480});
    Frame();
    return window;
  }
  FrId OpenRoster() {
    window = view().Open(kRosterChild, MercenaryRosterProc, 0, 0, u"MercenaryRoster");
    FrSetRect(window, {100, 100}, {560, 420});
    Frame();
    return window;
  }
  // Frames of `ms` until `seconds` have passed.
  void Run(float seconds, uint32_t ms = 16) {
    for (float t = 0; t < seconds; t += float(ms) / 1000) Frame(ms);
  }

  FrId Kid(int32_t id) const { return FrGetChild(window, id); }
  FrId PickerList(int32_t picker) const {
    return CtlViewGetContent(FrGetChild(Kid(picker), GM_STYLIST_PICKER_VIEW));
  }
  FrId Swatch(int32_t picker, uint32_t i) const { return CtlFrameListGetItem(PickerList(picker), int32_t(i)); }
  uint32_t SwatchCount(int32_t picker) const {
    uint32_t n = 0;
    while (Swatch(picker, n)) ++n;
    return n;
  }
  // A child's notification to its parent, as the child sends it.
  static void Notify(FrId child, uint32_t code, uintptr_t p1 = 0) { FrNotifyParent(child, code, p1, 0); }
  // The encoded source of a marked-up text control, as GmTextSpy shows it.
  static std::string MlSource(FrId text) {
    Array<wchar> out(64);
    CtlTextMlGetSourceText(text, &out);
    return out.IsEmpty() ? "" : GmTextSpy(out.Data());
  }
  GmStylistStub peers;
  GmDollRecorder dolls;
  FrId window = 0;
};
