#pragma once
// The agent sounds under test, without GoogleTest: a recorder of the sound
// calls the agent sounds make (passed on to the sound system), and models
// whose files keep sounds in the slots the agent sounds read:
//   AV_KIT_SOUND_FILE        the test character with
//                              impact slot 0: AV_SOUND_KIT_IMPACT;
//                              material bit 0x1, its first key: "m0-first.wav";
//                              material bit 0x8, its second key only: "m3-second.wav";
//                              the common key: "common.wav";
//                              action key AV_SOUND_KIT_ACTION: "action.wav";
//                              action key AV_SOUND_KIT_PICK: the three AV_SOUND_KIT_PICKS;
//   AV_KIT_SOUND_ARROW_FILE  the projectiles' arrow with impact slot 0: "arrow-hit.wav".
#include "AgentView/AvInternal.h"
#include "support/fakes/MemArchive.h"

#include <string>
#include <utility>
#include <vector>

constexpr uint32_t AV_KIT_SOUND_FILE = 0x3F040;
constexpr uint32_t AV_KIT_SOUND_ARROW_FILE = 0x3F041;
constexpr char16_t AV_SOUND_KIT_IMPACT[] = u"impact.wav";
constexpr uint32_t AV_SOUND_KIT_ACTION = 17;
constexpr uint32_t AV_SOUND_KIT_PICK = 200;
inline const std::vector<std::u16string> AV_SOUND_KIT_PICKS = {u"pick-0.wav", u"pick-1.wav", u"pick-2.wav"};

// Puts both models into the archive.
void AvSoundKitPutModels(MemArchive* archive);

// One sound the agent sounds created.
struct AvSoundMade {
  std::u16string name;  // as given to the sound system
  uint32_t file = 0;    // the archive id the name encodes; 0 for a model's own file name
  uint32_t flags = 0;
  Vec3 at{0, 0, 0};
  float range = 0;
  std::vector<std::pair<uint32_t, uint32_t>> signals;  // key and value, in order
  bool handle = false;  // the sound system handed out a handle
  bool detached = false;
  bool closed = false;
};

// Records the agent sounds' calls while it lives and passes them on to the
// sound system. One at a time.
class AvSoundRecorder {
 public:
  AvSoundRecorder();
  ~AvSoundRecorder();
  AvSoundRecorder(const AvSoundRecorder&) = delete;
  AvSoundRecorder& operator=(const AvSoundRecorder&) = delete;

  const std::vector<AvSoundMade>& Made() const { return made_; }
  // The file ids (or 0) of the sounds made, in order.
  std::vector<uint32_t> Files() const;
  void Clear() { made_.clear(); }
  // What went wrong with the handles: a call on a handle not made here, a
  // signal after the detach, a close before it, a handle left open.
  std::vector<std::string> Faults() const;

 private:
  static HSound Create3d(const wchar* fileName, uint32_t flags, const SndVec3* position, float range);
  static void Signal(HSound sound, uint32_t key, uint32_t value);
  static void Detach(HSound sound);
  static void Close(HSound sound);
  AvSoundMade* Of(HSound sound, const char* what);

  std::vector<AvSoundMade> made_;
  std::vector<std::pair<HSound, size_t>> open_;  // handles and their sounds
  std::vector<std::string> faults_;
};
