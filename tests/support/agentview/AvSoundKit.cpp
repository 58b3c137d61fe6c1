/*
 * Puts itself between the agent sounds and the sound system: while a recorder lives, its four
 * static functions are the installed calls. Each notes what it was asked in the list of made
 * sounds, checks the order of use (signals, then detach, then close) and passes the call on. The
 * open list ties a live handle to its record, and entries still there show up as faults. The two
 * models written to the archive give the agent sounds file names to find.
 */
#include "support/agentview/AvSoundKit.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "support/agentview/AvTestView.h"
#include "support/content/ContentModel.h"

#include <algorithm>

namespace {

// The call table holds plain functions without a context argument, so they reach the living
// recorder through this pointer.
AvSoundRecorder* s_avSoundKitRecorder = nullptr;

// Adds `name` under `key` to the model's keyed names.
void AvSoundKitKey(ContentModel* m, uint32_t key, const std::u16string& name) {
  // The name goes in first, so the last index, size - 1, is the one the key refers to.
  m->animationNames.push_back(name);
  m->keyedNames.push_back({uint32_t(m->animationNames.size() - 1), 0, key});
}

}  // namespace

void AvSoundKitPutModels(MemArchive* archive) {
  ContentModel m = AvKitCharacter();
  AvSoundKitKey(&m, AV_SOUND_IMPACT_KEYS[0], AV_SOUND_KIT_IMPACT);
  AvSoundKitKey(&m, AV_SOUND_MATERIAL_KEYS[0][0], u"m0-first.wav");
  AvSoundKitKey(&m, AV_SOUND_MATERIAL_KEYS[3][1], u"m3-second.wav");
  AvSoundKitKey(&m, AV_SOUND_COMMON_KEY, u"common.wav");
  AvSoundKitKey(&m, AV_SOUND_ACTION_KEYS[AV_SOUND_KIT_ACTION], u"action.wav");
  // Three names under one key; the stable sort below keeps them in the order pick-0, pick-1,
  // pick-2.
  for (const std::u16string& name : AV_SOUND_KIT_PICKS) AvSoundKitKey(&m, AV_SOUND_ACTION_KEYS[AV_SOUND_KIT_PICK], name);
  // The file keeps its keyed names sorted by key.
  std::stable_sort(m.keyedNames.begin(), m.keyedNames.end(),
                   [](const ContentModelKeyedName& a, const ContentModelKeyedName& b) { return a.key < b.key; });
  AvKitPutModel(archive, m, AV_KIT_SOUND_FILE);
  ContentModel arrow = AvKitBlade();
  // The blade's first sequence takes the flight id, which makes the model serve as an arrow.
  arrow.sequences[0].id = AV_PROJ_FLIGHT_SEQUENCE;
  AvSoundKitKey(&arrow, AV_SOUND_IMPACT_KEYS[0], u"arrow-hit.wav");
  AvKitPutModel(archive, arrow, AV_KIT_SOUND_ARROW_FILE);
}

AvSoundRecorder::AvSoundRecorder() {
  s_avSoundKitRecorder = this;
  static const AvSoundCalls kCalls = {Create3d, Signal, Detach, Close};
  AvSoundSetCalls(&kCalls);
}

AvSoundRecorder::~AvSoundRecorder() {
  // The recorder's calls are taken out before the pointer they use is cleared.
  AvSoundSetCalls(nullptr);
  // Whatever a failed test left open goes now.
  for (const auto& [sound, index] : open_) HandleClose(sound);
  s_avSoundKitRecorder = nullptr;
}

std::vector<uint32_t> AvSoundRecorder::Files() const {
  std::vector<uint32_t> files;
  for (const AvSoundMade& m : made_) files.push_back(m.file);
  return files;
}

std::vector<std::string> AvSoundRecorder::Faults() const {
  // Works on a copy, so handles still open are reported without being added to the stored faults,
  // and asking twice gives the same answer.
  std::vector<std::string> faults = faults_;
  for (const auto& [sound, index] : open_) faults.push_back("left open: sound " + std::to_string(index));
  return faults;
}

// Returns null and notes a fault for an unknown handle. The callers still pass the call on, so
// recording does not change what the sound system receives.
AvSoundMade* AvSoundRecorder::Of(HSound sound, const char* what) {
  for (const auto& [h, index] : open_) {
    if (h == sound) return &made_[index];
  }
  faults_.push_back(std::string(what) + " on a handle not made here");
  return nullptr;
}

HSound AvSoundRecorder::Create3d(const wchar* fileName, uint32_t flags, const SndVec3* position, float range) {
  AvSoundRecorder& r = *s_avSoundKitRecorder;
  AvSoundMade m;
  m.name = fileName;
  m.file = FileNameToId(fileName);
  m.flags = flags;
  m.at = {position->x, position->y, position->z};
  m.range = range;
  HSound sound = SndCreate3d(fileName, flags, position, range);
  // A sound that got no handle is recorded too, with `handle` false, but never enters the open
  // list.
  m.handle = sound != nullptr;
  r.made_.push_back(m);
  if (sound) r.open_.push_back({sound, r.made_.size() - 1});
  return sound;
}

void AvSoundRecorder::Signal(HSound sound, uint32_t key, uint32_t value) {
  AvSoundRecorder& r = *s_avSoundKitRecorder;
  if (AvSoundMade* m = r.Of(sound, "signal")) {
    if (m->detached) r.faults_.push_back("signal after the detach");
    m->signals.push_back({key, value});
  }
  SndScriptSignal(sound, key, value);
}

void AvSoundRecorder::Detach(HSound sound) {
  AvSoundRecorder& r = *s_avSoundKitRecorder;
  if (AvSoundMade* m = r.Of(sound, "detach")) m->detached = true;
  SndDetach(sound);
}

void AvSoundRecorder::Close(HSound sound) {
  AvSoundRecorder& r = *s_avSoundKitRecorder;
  if (AvSoundMade* m = r.Of(sound, "close")) {
    if (!m->detached) r.faults_.push_back("closed before the detach");
    m->closed = true;
    // With the entry gone, a second close of the same handle is reported as one on a handle not
    // made here.
    std::erase_if(r.open_, [sound](const auto& o) { return o.first == sound; });
  }
  HandleClose(sound);
}
