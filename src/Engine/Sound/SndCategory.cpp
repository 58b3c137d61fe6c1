// Sound categories: the key packed from a name, the category objects in a
// hash table by key, the category file and the voice limits.
#include "Engine/Sound/SndCategoryApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Sound/SndProfileInternal.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kKeyBase = 0x30000000;
constexpr uint32_t kLetterBase = 23;
// a-z to their digits; j and k, q and v, x and z share one.
constexpr uint8_t kLetterCode[26] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  9,  10, 11,
                                     12, 13, 14, 15, 16, 17, 18, 19, 15, 20, 21, 22, 21};

// Voice limits of a category made while no category file is loaded.
constexpr int32_t kNoFileMinSounds = 4;
constexpr int32_t kNoFileLimit = 8;
constexpr int32_t kNoFileMaxSounds = 12;

class CSndCategory;

// The category's place in the table. The entry is a plain record, so the
// table can find its link by offset whatever the category class looks like.
struct CategoryEntry {
  HashLink link;
  CSndCategory* category;
};

class CSndCategory final : public SndCategory {
 public:
  explicit CSndCategory(uint32_t key) : m_key(key) { m_entry.category = this; }

  void Destroy() override;
  int32_t GetVolume() const override { return volume; }
  int32_t GetEffects() const override { return effects; }
  uint32_t GetLimit() const override { return limit; }
  uint32_t GetPlaying() const override { return m_playing; }
  void AddPlaying() override { ++m_playing; }
  void RemovePlaying() override {
    EDASSERTMSG(m_playing != 0, "SndCategory: a sound left a category where none plays");
    --m_playing;
  }
  uint32_t GetSoundType() const override { return soundType; }
  uint32_t Get3dMode() const override { return mode3d; }
  uint32_t GetSolo() const override { return solo; }
  uint32_t GetMute() const override { return mute; }
  const char* GetName() const override { return name; }

  uint32_t Key() const { return m_key; }
  CategoryEntry* Entry() { return &m_entry; }

  // Fields the category file sets.
  int32_t volume = 0;
  int32_t effects = 0;
  int32_t maxSounds = 0;
  uint32_t limit = 0;
  int32_t minSounds = 0;
  uint32_t soundType = 0;
  uint32_t mode3d = 0;
  uint32_t solo = 0;
  uint32_t mute = 0;
  char name[SND_CATEGORY_NAME_CHARS + 1] = {};

 private:
  ~CSndCategory() = default;

  uint32_t m_key;
  uint32_t m_playing = 0;
  CategoryEntry m_entry;
};

struct CategoryState {
  Hash<CategoryEntry> table{HASH_LINK_OFFSET(CategoryEntry, link)};
  bool noFile = true;   // until a category file loads
  bool anySolo = false; // never cleared once a category is solo
};

CategoryState& SndCategoryC() {
  static CategoryState s;
  return s;
}

void CSndCategory::Destroy() {
  SndCategoryC().table.Remove(&m_entry);
  this->~CSndCategory();
  MemFree(this);
}

CSndCategory* Lookup(uint32_t key) {
  CategoryEntry* e = SndCategoryC().table.Find(key, [key](const CategoryEntry& x) { return x.category->Key() == key; });
  return e ? e->category : nullptr;
}

CSndCategory* GetOrMake(uint32_t key) {
  if (CSndCategory* c = Lookup(key)) return c;
  CSndCategory* c = new (MEMALLOC(sizeof(CSndCategory), 0)) CSndCategory(key);
  if (SndCategoryC().noFile) {
    c->minSounds = kNoFileMinSounds;
    c->limit = kNoFileLimit;
    c->maxSounds = kNoFileMaxSounds;
  }
  SndCategoryC().table.Add(c->Entry(), key);
  return c;
}

// The voice limit moves only when the crowd's share differs by more than one
// voice, so it does not flap as sounds come and go.
void UpdateLimit(CSndCategory* c, float crowdGain) {
  if ((SndCategoryC().anySolo && !c->solo) || c->mute) {
    c->limit = 0;
    return;
  }
  // The file's counts may be anything: work in doubles, where every int32
  // and their difference are exact.
  double min = c->minSounds, max = c->maxSounds;
  double x = std::round(min + static_cast<double>(crowdGain) * (max - min));
  if (x < 0) x = 0;  // a negative count allows no voice
  uint32_t target = static_cast<uint32_t>(x);
  uint32_t diff = target > c->limit ? target - c->limit : c->limit - target;
  if (diff > 1) c->limit = target;
}

// The section name in 8-bit characters: Latin-1 as it is, anything else '?',
// one byte per character so that positions in the key stay the same.
void NarrowName(const wchar* section, char out[SND_CATEGORY_NAME_CHARS + 1]) {
  size_t i = 0;
  for (; i < SND_CATEGORY_NAME_CHARS && section[i]; ++i) {
    out[i] = section[i] <= 0xFF ? static_cast<char>(section[i]) : '?';
  }
  for (; i <= SND_CATEGORY_NAME_CHARS; ++i) out[i] = 0;
}

void LoadSection(HProfile profile, const wchar* section) {
  if (StrLenW(section) > SND_CATEGORY_NAME_CHARS) {
    LogMsg(2, "Sound: Category name '%S' is longer than seven characters", section);
    return;
  }
  int32_t volume = ProfileGetSInt(profile, section, u"Volume", 0, 0);
  int32_t effects = ProfileGetSInt(profile, section, u"Effects", SND_SILENT_MB, 0);
  int32_t minSounds = ProfileGetSInt(profile, section, u"MinSounds", 4, 0);
  int32_t maxSounds = ProfileGetSInt(profile, section, u"MaxSounds", 8, 0);
  int32_t soundType = ProfileGetSInt(profile, section, u"SoundType", 0, 0);
  int32_t mode3d = ProfileGetSInt(profile, section, u"3DMode", 0, 0);
  int32_t solo = ProfileGetSInt(profile, section, u"Solo", 0, 0);
  int32_t mute = ProfileGetSInt(profile, section, u"Mute", 0, 0);

  char name[SND_CATEGORY_NAME_CHARS + 1];
  NarrowName(section, name);
  CSndCategory* c = GetOrMake(SndCategoryKey(name));
  c->volume = volume;
  c->effects = effects;
  c->minSounds = minSounds;
  c->maxSounds = maxSounds;
  c->soundType = static_cast<uint32_t>(soundType);
  c->mode3d = static_cast<uint32_t>(mode3d);
  c->solo = static_cast<uint32_t>(solo);
  c->mute = static_cast<uint32_t>(mute);
  std::memcpy(c->name, name, sizeof name);
  c->limit = maxSounds < 0 ? 0 : static_cast<uint32_t>(maxSounds);
  if (solo) SndCategoryC().anySolo = true;
  UpdateLimit(c, SndGetCrowdGain());
}

const bool s_hooked = [] {
  SndHooks* h = SndGetHooks();
  h->loadCategories = SndLoadCategories;
  h->categoriesUpdate = SndCategoriesUpdate;
  h->categoriesDestroyAll = SndCategoriesDestroyAll;
  return true;
}();

}  // namespace

// ---- Keys --------------------------------------------------------------------------------

uint32_t SndCategoryKey(const char* name) {
  EDASSERT(name);
  uint32_t digit[SND_CATEGORY_NAME_CHARS] = {}, mult[SND_CATEGORY_NAME_CHARS];
  bool ended = false;
  for (uint32_t i = 0; i < SND_CATEGORY_NAME_CHARS; ++i) {
    char c = ended ? 0 : name[i];
    if (!c) ended = true;  // nothing past the terminator is read
    bool letter = c >= 'a' && c <= 'z';
    digit[i] = letter ? kLetterCode[c - 'a'] : 0;
    mult[i] = letter ? kLetterBase : 1;
  }
  // Horner from the last character in; its own multiplier is not used.
  uint32_t key = digit[SND_CATEGORY_NAME_CHARS - 1];
  for (int i = SND_CATEGORY_NAME_CHARS - 2; i >= 0; --i) key = digit[i] + mult[i] * key;
  return key + kKeyBase;
}

uint32_t SndCategoryDefaultKey() { return SndCategoryKey("default"); }
uint32_t SndCategoryMusicKey() { return SndCategoryKey("music"); }

// ---- Objects -----------------------------------------------------------------------------

SndCategory* SndCategoryGet(uint32_t key) { return GetOrMake(key); }

SndCategory* SndCategoryFind(uint32_t key) {
  if (CSndCategory* c = Lookup(key)) return c;
  return GetOrMake(SndCategoryDefaultKey());
}

void SndCategoriesUpdate() {
  float gain = SndGetCrowdGain();
  for (CategoryEntry* e : SndCategoryC().table) UpdateLimit(e->category, gain);
}

void SndCategoriesDestroyAll() {
  Hash<CategoryEntry>& table = SndCategoryC().table;
  while (CategoryEntry* e = table.First()) e->category->Destroy();
}

void SndCategoryTestReset() {
  SndCategoriesDestroyAll();
  SndCategoryC().noFile = true;
  SndCategoryC().anySolo = false;
}

// ---- The category file -------------------------------------------------------------------

void SndLoadCategories(const wchar* fileName) {
  SndCategoryC().noFile = false;
  if (!fileName || !*fileName) {
    SndCategoryC().noFile = true;
    return;
  }
  HProfile profile = SndProfileOpen(fileName);
  if (!profile) {
    LogMsg(2, "Sound: Failed to load category init file %s", SndProfileShownName(fileName).c_str());
    SndCategoryC().noFile = true;
    return;
  }
  HProfSectionEnum sections = ProfileEnumSections(profile);
  while (const wchar* section = ProfileNextSection(sections)) LoadSection(profile, section);
  HandleClose(sections);
  HandleClose(profile);
}

// ---- Profile files of the sound system -----------------------------------------------------

std::string SndProfileShownName(const wchar* fileName) {
  if (uint32_t id = FileNameToId(fileName)) {
    char text[16];
    StrPrintfA(text, sizeof text, "%#08x", id);
    return text;
  }
  return StrUtf16ToUtf8(fileName);
}

HProfile SndProfileOpen(const wchar* fileName) {
  HProfile profile = ProfileCreate();
  if (ProfileLoad(profile, fileName)) return profile;
  HandleClose(profile);
  return nullptr;
}
