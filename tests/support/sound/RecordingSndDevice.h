#pragma once
// Sound output devices that record every operation with its arguments and
// answer from a script: Init's result, HasFailed, voice counts, reverb level
// and speaker layout. Two independent devices stand for the two real ones.
// Voices are counted handles; nothing plays. For the game thread only.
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
};

enum class RecordingSndKind { First, Second };

// The device of that kind; its script and record persist until Reset.
SndDevice* RecordingSndDevice(RecordingSndKind kind);
RecordingSndScript& RecordingSndScriptOf(RecordingSndKind kind);
// Both devices' operations in call order, each as "<name>.<Operation>(<args>)"
// where the names are "first" and "second"; Update is recorded too.
std::vector<std::string>& RecordingSndLog();
// Forgets the record and puts both scripts back to their defaults.
void RecordingSndReset();
// The record without the operations named (e.g. "Update").
std::vector<std::string> RecordingSndLogWithout(const std::vector<std::string>& operations);
