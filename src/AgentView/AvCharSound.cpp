// The character view's sounds: looping sounds attached to the character, the
// last one-shot sound, and the voice, whose loudness moves the talking
// sequence. Each follows the character while it plays and is closed once it
// ends.
#include "Base/rtl/HandleApi.h"
#include "AgentView/AvInternal.h"

#include <algorithm>

namespace {

SndVec3 AvCharSoundAt(const AvCharView* v) { return SndVec3{v->position.x, v->position.y, v->position.z}; }

// Follows the character while the sound plays; false (the handle closed)
// once it ended.
bool AvCharSoundFollow(HSound sound, const SndVec3& at) {
  if (SndSetPosition(sound, &at)) return true;
  HandleClose(sound);
  return false;
}

}  // namespace

void AvCharView::AttachSound(HSound sound) {
  if (sound) attachedSounds.Add(HandleDuplicate(sound));
}

void AvCharView::StartVoice(HSound sound) {
  if (voice) {
    SndClose(voice, 0);
    HandleClose(voice);
    voice = nullptr;
    if (model) ModelStopSequence(model, AV_CHAR_TALK_SEQUENCE);
  }
  if (!sound) return;
  voice = HandleDuplicate(sound);
  if (model) ModelPlaySequenceEx(model, AV_CHAR_TALK_SEQUENCE, 1.0f, 0);
}

void AvCharView::PlaySound(const wchar* fileName, uint32_t flags) {
  if (oneShot) {
    if (SndIsPlaying(oneShot)) return;
    HandleClose(oneShot);
    oneShot = nullptr;
  }
  // The view keeps a handle; a player's sounds are raised.
  flags &= ~SND_PLAY_NO_HANDLE;
  if (IsPlayer()) flags |= SND_PLAY_RAISED;
  const SndVec3 at = AvCharSoundAt(this);
  oneShot = SndCreate3d(fileName, flags, &at, 0);
  if (oneShot && (flags & AV_CHAR_SOUND_VOICE)) StartVoice(oneShot);
}

void AvCharView::UpdateSounds() {
  const SndVec3 at = AvCharSoundAt(this);
  for (uint32_t k = 0; k < attachedSounds.Count();) {
    if (AvCharSoundFollow(attachedSounds[k], at)) ++k;
    else attachedSounds.DeleteAt(k);
  }
  if (oneShot && !AvCharSoundFollow(oneShot, at)) oneShot = nullptr;
}

void AvCharView::UpdateVoice() {
  if (!voice) return;
  const SndVec3 at = AvCharSoundAt(this);
  if (SndSetPosition(voice, &at)) {
    if (model) ModelSetSequencePosition(model, AV_CHAR_TALK_SEQUENCE, std::min(SndGetInstanceValue(voice), 1.0f));
    return;
  }
  HandleClose(voice);
  voice = nullptr;
  if (model) ModelStopSequence(model, AV_CHAR_TALK_SEQUENCE);
}

void AvCharReleaseSounds(AvCharView* v) {
  for (HSound s : v->attachedSounds) {
    SndClose(s, AV_CHAR_ATTACHED_FADE_MS);
    HandleClose(s);
  }
  v->attachedSounds.SetCount(0);
  if (v->voice) {
    SndClose(v->voice, 0);
    HandleClose(v->voice);
    v->voice = nullptr;
  }
  // A one-shot sound that is not the voice plays on to its end.
  if (v->oneShot) HandleClose(v->oneShot);
  v->oneShot = nullptr;
}
