#pragma once
// Sound categories: per-name volume, reverb send level, 3D mode, volume
// category and voice limits, read from the category file and kept until sound
// shuts down. A category is named by at most seven lowercase letters and
// known inside the sound system by a 32-bit key packed from the name.
#include "Base/rtl/BaseTypesApi.h"

// The packed key of a name; only its first seven characters are read.
uint32_t SndCategoryKey(const char* name);
uint32_t SndCategoryDefaultKey();  // "default": sounds without a category, unknown keys
uint32_t SndCategoryMusicKey();    // "music": music streams

constexpr uint32_t SND_CATEGORY_NAME_CHARS = 7;

// A category as the sound instances, scripts and music use it.
class SndCategory {
 public:
  virtual void Destroy() = 0;
  virtual int32_t GetVolume() const = 0;   // millibels
  virtual int32_t GetEffects() const = 0;  // reverb send level, millibels
  virtual uint32_t GetLimit() const = 0;   // voices allowed now
  virtual uint32_t GetPlaying() const = 0;
  virtual void AddPlaying() = 0;
  virtual void RemovePlaying() = 0;  // only while something plays
  virtual uint32_t GetSoundType() const = 0;  // flags added to a sound's flags
  virtual uint32_t Get3dMode() const = 0;     // 0 2D, 1 3D, 2 3D following the source
  virtual uint32_t GetSolo() const = 0;
  virtual uint32_t GetMute() const = 0;
  virtual const char* GetName() const = 0;  // 8-bit, at most seven characters

 protected:
  ~SndCategory() = default;
};

// The category with the key, made when there is none.
SndCategory* SndCategoryGet(uint32_t key);
// The category with the key, or "default" (made when absent) when none has it.
SndCategory* SndCategoryFind(uint32_t key);

// Reads the category file (a path or an encoded archive name); a missing
// file leaves new categories at 4, 8 and 12 voices.
void SndLoadCategories(const wchar* fileName);
// Recomputes every category's voice limit from the crowd gain.
void SndCategoriesUpdate();
void SndCategoriesDestroyAll();

// Test seam: no categories, no solo, and no category file loaded.
void SndCategoryTestReset();
