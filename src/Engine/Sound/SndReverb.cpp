// Reverb presets: the preset file, the list of sounds that selected a preset,
// and their blend into the listener reverb.
#include "Engine/Sound/SndReverbApi.h"

#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Sound/SndProfileInternal.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kFields = sizeof(SndReverbPreset) / 4;
constexpr uint32_t kBlendSources = 4;
constexpr uint32_t kPresetGrowth = 2;

// One field of a preset: where the file keeps it, its default and the range
// that every blend result is clamped to.
struct PresetField {
  const wchar* key;
  uint32_t valueIndex;  // the pans are three values of one key
  bool isInt;
  float def;
  float lo;
  float hi;
};

const PresetField kPresetFields[kFields] = {
    {u"RoomEffect", 0, true, -1000, -10000, 0},
    {u"RoomEffectHF", 0, true, -100, -10000, 0},
    {u"RoomEffectLF", 0, true, 0, -10000, 0},
    {u"RoomRolloffFactor", 0, false, 0.0f, 0, 10},
    {u"DecayTime", 0, false, 1.49f, 0.1f, 20.1f},
    {u"DecayHFRatio", 0, false, 0.83f, 0.1f, 2},
    {u"DecayLFRatio", 0, false, 1.0f, 0.1f, 2},
    {u"Reflections", 0, true, -2602, -10000, 1000},
    {u"ReflectionsDelay", 0, false, 0.007f, 0, 0.3f},
    {u"ReflectionsPan", 0, false, 0.0f, -1, 1},
    {u"ReflectionsPan", 1, false, 0.0f, -1, 1},
    {u"ReflectionsPan", 2, false, 0.0f, -1, 1},
    {u"EchoTime", 0, false, 0.25f, 0.075f, 0.25f},
    {u"EchoDepth", 0, false, 0.0f, 0, 1},
    {u"ModulationTime", 0, false, 0.25f, 0.04f, 4},
    {u"ModulationDepth", 0, false, 0.0f, 0, 1},
    {u"Reverb", 0, true, 200, -10000, 2000},
    {u"ReverbDelay", 0, false, 0.011f, 0, 1},
    {u"ReverbPan", 0, false, 1.0f, -1, 1},
    {u"ReverbPan", 1, false, 0.0f, -1, 1},
    {u"ReverbPan", 2, false, 0.0f, -1, 1},
    {u"EnvironmentDiffusion", 0, false, 0.0f, 0, 1},
    {u"AirAbsorptionHF", 0, false, -5.0f, -100, 0},
};

using Words = uint32_t[kFields];

void ToWords(const SndReverbPreset& p, Words w) { std::memcpy(w, &p, sizeof p); }
SndReverbPreset FromWords(const Words w) {
  SndReverbPreset p;
  std::memcpy(&p, w, sizeof p);
  return p;
}

SndReverbPreset MakeDefaultPreset() {
  Words w;
  for (uint32_t i = 0; i < kFields; ++i) {
    const PresetField& f = kPresetFields[i];
    w[i] = f.isInt ? static_cast<uint32_t>(static_cast<int32_t>(f.def)) : std::bit_cast<uint32_t>(f.def);
  }
  return FromWords(w);
}

const SndReverbPreset kDefaultPreset = MakeDefaultPreset();

struct ReverbState {
  Array<SndReverbPreset> presets{kPresetGrowth};
  List<SndReverbSource> sources{LIST_LINK_OFFSET(SndReverbSource, link)};
  SndReverbPreset listener{};  // the last blend result
  // What the device was last sent: the blend is sent when it differs, so
  // that turning EAX back on brings the device up to date.
  SndReverbPreset sent{};
  bool deviceHasSent = false;
};

ReverbState& R() {
  static ReverbState s;
  return s;
}

void Send(const SndReverbPreset& p) {
  R().sent = p;
  R().deviceHasSent = true;
  SndGetDevice()->SetListenerReverb(&p);
}

SndReverbPreset ReadPreset(HProfile profile, const wchar* section) {
  Words w;
  for (uint32_t i = 0; i < kFields; ++i) {
    const PresetField& f = kPresetFields[i];
    if (f.isInt) {
      int32_t v = ProfileGetSInt(profile, section, f.key, static_cast<int32_t>(f.def), f.valueIndex);
      w[i] = static_cast<uint32_t>(v);
    } else {
      float v = ProfileGetFloat(profile, section, f.key, f.def, f.valueIndex);
      // "nan", "inf" and numbers beyond a float are no numbers for a preset.
      if (!std::isfinite(v)) v = f.def;
      w[i] = std::bit_cast<uint32_t>(v);
    }
  }
  return FromWords(w);
}

// A term that no sum of four can carry out of int64, whatever the file and the
// volumes hold; NaN (an infinite volume times 0) adds nothing.
int64_t TruncatedTerm(double product) {
  constexpr double kBound = 1e15;
  if (!(product > -kBound)) return product != product ? 0 : static_cast<int64_t>(-kBound);
  if (product > kBound) return static_cast<int64_t>(kBound);
  return static_cast<int64_t>(product);  // toward zero
}

const bool s_sndReverbHooked = [] {
  SndHooks* h = SndGetHooks();
  h->loadReverbPresets = [](const wchar* fileName) { SndLoadEaxPresets(fileName); };
  h->reverbUpdate = SndReverbUpdate;
  h->reverbSetOff = SndReverbSetOff;
  h->reverbFreePresets = SndReverbFreePresets;
  return true;
}();

}  // namespace

// ---- Presets ------------------------------------------------------------------------------

int SndLoadEaxPresets(const wchar* fileName) {
  SndOcclusionFade(0, 1.0f);
  if (!fileName || !*fileName) return 0;
  HProfile profile = SndProfileOpen(fileName);
  if (!profile) {
    LogMsg(2, "Sound: Failed to load eax init file %s", SndProfileShownName(fileName).c_str());
    return 0;
  }
  HProfSectionEnum sections = ProfileEnumSections(profile);
  while (const wchar* section = ProfileNextSection(sections)) {
    R().presets.Add(ReadPreset(profile, section));
  }
  HandleClose(sections);
  HandleClose(profile);
  return R().presets.IsEmpty() ? 0 : 1;
}

uint32_t SndReverbPresetCount() { return R().presets.Count(); }

const SndReverbPreset* SndReverbGetPreset(uint32_t index) {
  EDASSERT(index < R().presets.Count());
  return &R().presets[index];
}

const SndReverbPreset* SndReverbDefaultPreset() { return &kDefaultPreset; }

void SndReverbFreePresets() {
  R().presets.FreeStorage();
  // The device goes with the presets; the next one starts without reverb.
  R().deviceHasSent = false;
}

// ---- Sources ------------------------------------------------------------------------------

void SndReverbAddSource(SndReverbSource* source) {
  EDASSERT(source && source->ops);
  if (ListLinkIsLinked(&source->link)) ListLinkUnlink(&source->link);
  R().sources.AddHead(source);
}

void SndReverbRemoveSource(SndReverbSource* source) {
  EDASSERT(source);
  if (ListLinkIsLinked(&source->link)) ListLinkUnlink(&source->link);
}

// ---- The listener reverb ------------------------------------------------------------------

void SndReverbUpdate() {
  ReverbState& s = R();
  if (s.presets.IsEmpty() || s.sources.IsEmpty()) return;

  // Sums start at the range minimum; each source adds (field - minimum) x its
  // weight. The weights are the sounds' linear volumes and are not
  // normalised: two sources of one preset give min + 2 x (preset - min)
  // before the clamp.
  int64_t intSum[kFields];
  float floatSum[kFields];
  for (uint32_t i = 0; i < kFields; ++i) {
    intSum[i] = static_cast<int64_t>(kPresetFields[i].lo);
    floatSum[i] = kPresetFields[i].lo;
  }
  bool any = false;
  uint32_t taken = 0;
  for (SndReverbSource* src = s.sources.First(); src && taken < kBlendSources; src = s.sources.Next(src)) {
    ++taken;
    // The index comes from a script: one that names no preset adds nothing.
    int32_t index = src->ops->presetIndex(src);
    if (index < 0 || static_cast<uint32_t>(index) >= s.presets.Count()) continue;
    any = true;
    float weight = SndMillibelsToGain(src->ops->volumeMb(src));
    Words w;
    ToWords(s.presets[static_cast<uint32_t>(index)], w);
    for (uint32_t i = 0; i < kFields; ++i) {
      const PresetField& f = kPresetFields[i];
      if (f.isInt) {
        int64_t above = static_cast<int64_t>(static_cast<int32_t>(w[i])) - static_cast<int64_t>(f.lo);
        intSum[i] += TruncatedTerm(static_cast<double>(above) * weight);
      } else {
        floatSum[i] += (std::bit_cast<float>(w[i]) - f.lo) * weight;
      }
    }
  }
  if (!any) return;

  Words out;
  for (uint32_t i = 0; i < kFields; ++i) {
    const PresetField& f = kPresetFields[i];
    if (f.isInt) {
      int64_t v = intSum[i];
      int64_t lo = static_cast<int64_t>(f.lo), hi = static_cast<int64_t>(f.hi);
      out[i] = static_cast<uint32_t>(static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v)));
    } else {
      float v = floatSum[i];
      // Opposite infinities from extreme files make NaN: it takes the minimum.
      if (!(v >= f.lo)) v = f.lo;
      if (v > f.hi) v = f.hi;
      out[i] = std::bit_cast<uint32_t>(v);
    }
  }
  SndReverbPreset result = FromWords(out);
  if (std::memcmp(&result, &s.listener, sizeof result) != 0) s.listener = result;
  if (SndGetUseEax() && (!s.deviceHasSent || std::memcmp(&result, &s.sent, sizeof result) != 0)) {
    Send(result);
  }
}

void SndReverbSetOff() {
  SndReverbPreset off = kDefaultPreset;
  off.roomEffect = SND_SILENT_MB;
  off.roomEffectHF = 0;
  off.roomEffectLF = 0;
  Send(off);
}

const SndReverbPreset* SndReverbGetListener() { return &R().listener; }

void SndReverbTestReset() {
  ReverbState& s = R();
  s.presets.FreeStorage();
  s.sources.UnlinkAll();
  s.listener = SndReverbPreset{};
  s.sent = SndReverbPreset{};
  s.deviceHasSent = false;
  SndOcclusionTestReset();
}
