#pragma once
// A sound instance as the cache sees it, for the cache's tests and its fuzz
// target: a start takes a voice from the entry (or a stream voice from its
// own task) unless told to refuse; a script start is noted. Every live one
// is listed. For the game thread only.
#include "Engine/Sound/SndCacheApi.h"

#include <algorithm>
#include <vector>

struct FakeSndCacheUser final : SndCacheUser {
  SndCacheEntry* entry = nullptr;
  uint32_t flags = 0;
  SndVoice* voice = nullptr;
  HDecodeTask stream = nullptr;
  bool streamAsked = false;
  bool refuse = false;
  bool scriptRunning = false;
  int starts = 0;
  std::vector<uint32_t> categories;

  static std::vector<FakeSndCacheUser*>& All() {
    static std::vector<FakeSndCacheUser*> all;
    return all;
  }
  static int& Made() {
    static int made = 0;
    return made;
  }
  static bool& RefuseNext() {
    static bool refuse = false;
    return refuse;
  }

  void Destroy() override {
    entry->RemoveUser(this);
    if (voice) SndGetDevice()->Release(voice);
    HandleCloseSafe(stream);
    All().erase(std::find(All().begin(), All().end(), this));
    delete this;
  }
  void DetachFromHandle() override {}
  void SetPosition(const SndVec3*) override {}
  void SetVolume(float) override {}
  HSndScriptContext ScriptContext() override {
    return scriptRunning ? reinterpret_cast<HSndScriptContext>(this) : nullptr;
  }
  SndVoice* Voice() override { return voice; }
  int32_t FinalVolume() override { return 0; }
  bool IsVirtual() override { return false; }
  bool PrepareStreamVoice() override {
    if (!streamAsked) {
      streamAsked = true;
      stream = entry->CreateStreamTask(flags);
    }
    if (!stream) return true;
    SndVoice* v = nullptr;
    uint32_t bytes = 0;
    if (!entry->PollStreamTask(&stream, &v, &bytes)) return false;
    if (v) {
      voice = v;
      entry->AccountStream(bytes);
    } else {
      entry->ClearValid();
    }
    return true;
  }
  bool Start() override {
    ++starts;
    if (refuse) return false;
    if (entry->Flags() & SND_PLAY_STREAM) return voice != nullptr;
    voice = entry->TakeVoice();
    return voice != nullptr;
  }
  bool IsPlaying() override { return voice != nullptr; }
  void StartScript() override { scriptRunning = true; }
  void CategoryChanged(uint32_t index) override { categories.push_back(index); }
  float Volume() override { return 1.0f; }
  float Value() override { return entry->FilterValue(); }
  void RestartScript() override {}

  static SndCacheUser* Create(SndCacheEntry* entry, CSoundHandle*, const SndPlayDesc*,
                              uint32_t flags) {
    auto* u = new FakeSndCacheUser();
    u->entry = entry;
    u->flags = flags;
    u->refuse = RefuseNext();
    entry->AddUser(u);
    All().push_back(u);
    ++Made();
    return u;
  }
};
