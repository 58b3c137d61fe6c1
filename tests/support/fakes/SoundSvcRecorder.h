#pragma once
// The sound operations of the map's sound sources and the fireworks,
// recorded while a recorder lives: every call as text ("create rain 0 #1",
// "volume #1 0.5", "close #1 1000", "release #1"), the sounds alive, and
// names whose creation fails (the sound system's answer for a sound it
// cannot make). Sounds are tokens, never dereferenced. Game thread only;
// header only.
#include "Engine/Environment/SoundApi.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

class SoundSvcRecorder {
 public:
  SoundSvcRecorder() : saved_(SoundSvcTable()) {
    Current() = this;
    SoundSvcTable() = {Create, Close, SetVolume, Release};
  }
  ~SoundSvcRecorder() {
    SoundSvcTable() = saved_;
    Current() = nullptr;
  }
  SoundSvcRecorder(const SoundSvcRecorder&) = delete;
  SoundSvcRecorder& operator=(const SoundSvcRecorder&) = delete;

  // The calls since the last Take.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }
  // The volume last set on the sound of `name` that is alive; -1 when none.
  float VolumeOf(const std::string& name) const {
    for (const auto& [id, sound] : sounds)
      if (sound.name == name && sound.alive) return sound.volume;
    return -1;
  }
  // The names of the sounds alive, in creation order.
  std::vector<std::string> Alive() const {
    std::vector<std::string> out;
    for (const auto& [id, sound] : sounds)
      if (sound.alive) out.push_back(sound.name);
    return out;
  }

  struct Sound {
    std::string name;
    uint32_t flags = 0;
    float volume = -1;
    bool alive = true;
  };
  std::map<uintptr_t, Sound> sounds;  // by token
  std::set<std::string> failing;      // names whose creation answers null
  std::vector<std::string> calls;

 private:
  static SoundSvcRecorder*& Current() {
    static SoundSvcRecorder* current = nullptr;
    return current;
  }
  static std::string Narrow(const wchar* s) {
    std::string out;
    for (; *s; ++s) out += char(*s);
    return out;
  }
  static std::string Id(HSound s) { return "#" + std::to_string(reinterpret_cast<uintptr_t>(s) >> 4); }
  static std::string Num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }
  static HSound Create(const wchar* name, uint32_t flags) {
    SoundSvcRecorder& r = *Current();
    const std::string n = Narrow(name);
    if (r.failing.count(n)) {
      r.calls.push_back("create " + n + " " + std::to_string(flags) + " failed");
      return nullptr;
    }
    const uintptr_t token = (++r.next_) << 4;
    r.sounds[token] = {n, flags};
    HSound s = reinterpret_cast<HSound>(token);
    r.calls.push_back("create " + n + " " + std::to_string(flags) + " " + Id(s));
    return s;
  }
  static void Close(HSound s, uint32_t ms) { Current()->calls.push_back("close " + Id(s) + " " + std::to_string(ms)); }
  static void SetVolume(HSound s, float gain) {
    SoundSvcRecorder& r = *Current();
    r.sounds[reinterpret_cast<uintptr_t>(s)].volume = gain;
    r.calls.push_back("volume " + Id(s) + " " + Num(gain));
  }
  static void Release(HSound s) {
    SoundSvcRecorder& r = *Current();
    r.sounds[reinterpret_cast<uintptr_t>(s)].alive = false;
    r.calls.push_back("release " + Id(s));
  }

  SoundSvc saved_;
  uintptr_t next_ = 0;
};
