#pragma once
// Sound output devices that record every operation with its arguments and
// answer from a script: Init's result, HasFailed, voice counts, reverb level
// and speaker layout. Two independent devices stand for the two real ones.
// Voices are counted buffers; nothing plays. For the game thread only.
#include "Engine/Sound/SndApi.h"

#include <string>
#include <vector>

struct RecordingSndScript {
  int initResult = 1;
  int hasFailed = 0;
  uint32_t voices2d = 0;
  uint32_t voices3d = 0;
  uint32_t reverbLevel = 0;
  uint32_t speakerLayout = 0;
  // The play cursor GetPosition reports, and its result.
  uint32_t playPosition = 0;
  int positionResult = 1;
  // How many of the next Duplicates fail.
  int duplicateFails = 0;
  // What IsPlaying answers for every voice.
  int isPlaying = 0;
};

enum class RecordingSndKind { First, Second };

// The device of that kind; its script and record persist until Reset.
SndDevice* RecordingSndDevice(RecordingSndKind kind);
RecordingSndScript& RecordingSndScriptOf(RecordingSndKind kind);
// Play records the flags and the final volume.
// Both devices' operations in call order, each as "<name>.<Operation>(<args>)"
// where the names are "first" and "second"; Update is recorded too.
std::vector<std::string>& RecordingSndLog();
// A voice's buffer: the bytes CreateSound was given (zeros without data) as
// locks since wrote them; Lock hands out regions of it as a ring.
const std::vector<uint8_t>& RecordingSndVoiceBytes(const SndVoice* voice);
int RecordingSndVoiceRefs(const SndVoice* voice);
// Forgets the record and puts both scripts back to their defaults.
void RecordingSndReset();
// The record without the operations named (e.g. "Update").
std::vector<std::string> RecordingSndLogWithout(const std::vector<std::string>& operations);
