// Icon caches: a hash table by key and a least-recently-used list, oldest
// first; each entry holds one reference on its texture.
#include "Ui/UiIconApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/HashApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "AgentView/CpsApi.h"
#include "Ui/UiGameWindowApi.h"

#include <cstddef>

// Keeps recently used icon textures and composes icon cells in image lists. The getters check the
// key, take a borrowed texture from one of four static caches, which make it on a miss, and return
// a duplicate, so the caller's handle does not depend on the entry staying cached. UiIconDraw and
// UiIconDrawFile build a cell in layers through this call table, each copy landing over the one
// before. Both need the shared decoration sheet, so UiIconCreateImageList must run first.
// UiIconReleaseAll empties the caches and drops the sheet and the fixed picture.
UiIconListCalls g_uiIconListCalls = {FrImgListCreate,    FrImgListLoad,        FrImgListAddPlane,
                                     FrImgListSetParams, FrImgListCopyTexture, FrImgListSetCell,
                                     FrImgListCopyCell,  FrImgListCellTexture, GrTextureAdjustColor};

namespace {

constexpr uint32_t kUiIconCellSize = 56;
constexpr uint32_t kUiIconTextureFlags = 80;
constexpr uint32_t kUiIconDecorationFile = 104946;
constexpr uint32_t kUiIconFixedFile = 122685;
constexpr uint32_t kUiIconCellFrame = 0;
constexpr uint32_t kUiIconCellEmpty = 1;
constexpr uint32_t kUiIconCellSkillMark = 2;
constexpr uint32_t kUiIconCellMarkA = 3;
constexpr uint32_t kUiIconCellMarkB = 4;
constexpr uint32_t kUiIconModeOver = 2;
constexpr uint32_t kUiIconModeMark = 3;
constexpr uint32_t kUiIconSkillMarkBit = 0x10;

// The base library's hash of the key's four bytes (its default seed).
uint32_t UiIconKeyHash(uint32_t key) { return HashDword(key); }

// One allocation serves both structures: the table chains entries through link, the recency list
// through older and newer. An entry must leave both before it is deleted.
struct UiIconEntry {
  uint32_t key;
  uint32_t form;  // which of a cache's key spaces the key is in (0 for most)
  HGrTexture texture;
  HashLink link;
  UiIconEntry* older;
  UiIconEntry* newer;
};

class UiIconCache {
 public:
  // Twice as many buckets as entries, from the start: short chains on the draw path.
  explicit UiIconCache(uint32_t capacity)
      : capacity_(capacity), table_(HASH_LINK_OFFSET(UiIconEntry, link), 2 * capacity) {}
  // Clear calls no virtual method, so it can run here, where the derived class and its Make are
  // already gone.
  virtual ~UiIconCache() { Clear(); }
  UiIconCache(const UiIconCache&) = delete;
  UiIconCache& operator=(const UiIconCache&) = delete;

  // The key's texture, borrowed; made on a miss, evicting the oldest entry
  // when the cache is full. Keys of two forms never match each other.
  HGrTexture Get(uint32_t key, uint32_t form = 0) {
    // The form is left out of the hash: equal keys of two forms share a bucket, and only the
    // comparison in Find tells them apart.
    const uint32_t hash = UiIconKeyHash(key);
    UiIconEntry* entry =
        table_.Find(hash, [key, form](const UiIconEntry& e) { return e.key == key && e.form == form; });
    if (!entry) {
      // Make runs only on a miss. A null result is stored like any other, so a picture that could
      // not be made is not tried again until its entry is evicted or removed.
      entry = new UiIconEntry{key, form, Make(key, form), {}, nullptr, nullptr};
      table_.Add(entry, hash);
      if (count_ < capacity_) {
        ++count_;
      } else {
        // The new entry takes the evicted one's place, so count_ stays at capacity_: with 54
        // entries cached, a 55th key frees the oldest and the count remains 54. The new entry is
        // not in the list yet, so it cannot be the one freed.
        Free(oldest_);
      }
    } else {
      // A hit is taken out of its place so that Append can put it at the newest end; this is what
      // makes the order one of last use rather than of creation.
      Unlink(entry);
    }
    Append(entry);
    // Borrowed: a later Get, Remove or Clear may close this texture, so use or duplicate it at
    // once.
    return entry->texture;
  }

  // Reaches form 0 only; an entry of another form with the same key stays.
  void Remove(uint32_t key) {
    UiIconEntry* entry =
        table_.Find(UiIconKeyHash(key), [key](const UiIconEntry& e) { return e.key == key && e.form == 0; });
    if (!entry) return;
    Free(entry);
    --count_;
  }

  void Clear() {
    while (oldest_) Free(oldest_);
    count_ = 0;
  }

 protected:
  virtual HGrTexture Make(uint32_t key, uint32_t form) = 0;

 private:
  // At either end of the list the missing neighbour's pointer is replaced by oldest_ or newest_.
  // With A, B, C from oldest to newest, unlinking A makes B the oldest and clears B's older link.
  void Unlink(UiIconEntry* e) {
    (e->older ? e->older->newer : oldest_) = e->newer;
    (e->newer ? e->newer->older : newest_) = e->older;
    // Append sets older but not newer, so a link left here would make the newest entry point back
    // into the list.
    e->older = e->newer = nullptr;
  }
  void Append(UiIconEntry* e) {
    e->older = newest_;
    (newest_ ? newest_->newer : oldest_) = e;
    newest_ = e;
  }
  // Leaves count_ alone: Remove lowers it, Clear zeroes it, and an eviction keeps it because a new
  // entry has come in.
  void Free(UiIconEntry* e) {
    Unlink(e);
    table_.Remove(e);
    HandleCloseSafe(e->texture);
    delete e;
  }

  uint32_t capacity_;
  uint32_t count_ = 0;
  UiIconEntry* oldest_ = nullptr;
  UiIconEntry* newest_ = nullptr;
  Hash<UiIconEntry> table_;
};

UiIconItemMaker s_uiIconItemMaker;

class UiIconItemCache final : public UiIconCache {
 public:
  UiIconItemCache() : UiIconCache(UI_ICON_ITEM_CAPACITY) {}

 protected:
  HGrTexture Make(uint32_t itemId, uint32_t) override {
    return s_uiIconItemMaker ? s_uiIconItemMaker(itemId) : CpsLoadItemUiTexture(itemId);
  }
};

// Keyed by (index << 16) | dye: indices stay below 340 and dye words are 16
// bits, so no two (index, dye) pairs share a key. Its one-key form, a file
// id, is a key space of its own.
constexpr uint32_t kUiIconPvpFormFile = 1;

HGrTexture UiIconLoadFile(uint32_t fileId) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(fileId, name);
  return GrTextureLoad(name, kUiIconTextureFlags);
}

class UiIconPvpItemCache final : public UiIconCache {
 public:
  UiIconPvpItemCache() : UiIconCache(UI_ICON_PVP_ITEM_CAPACITY) {}

 protected:
  HGrTexture Make(uint32_t key, uint32_t form) override {
    // File 196641 and the pair index 3, dye 33 are both key 0x30021; the form decides whether the
    // key is a file id or is split below into 3 and 33.
    if (form == kUiIconPvpFormFile) return UiIconLoadFile(key);
    const ConstPvpItemRec* rec = ConstGetPvpItem(key >> 16);
    // The record's words 0 (model), 6 (flags) and 3 (colour byte).
    return CpsLoadUiTextureDyed(rec->itemId, rec->mask, key & 0xFFFF, rec->value1);
  }
};

class UiIconPvpEntryCache final : public UiIconCache {
 public:
  UiIconPvpEntryCache() : UiIconCache(UI_ICON_PVP_ENTRY_CAPACITY) {}

 protected:
  HGrTexture Make(uint32_t entry, uint32_t) override {
    const ConstPvpItemEntryRec* rec = ConstGetPvpItemEntry(entry);
    return CpsLoadUiTextureFlags(rec->words[0], rec->mask);
  }
};

class UiIconSkillCache final : public UiIconCache {
 public:
  UiIconSkillCache() : UiIconCache(UI_ICON_SKILL_CAPACITY) {}

 protected:
  HGrTexture Make(uint32_t skill, uint32_t) override { return UiIconLoadFile(UiGetSkillIcon(skill)); }
};

UiIconItemCache s_uiIconItems;
UiIconPvpItemCache s_uiIconPvpItems;
UiIconPvpEntryCache s_uiIconPvpEntries;
UiIconSkillCache s_uiIconSkills;
HFrameImageList s_uiIconDecorations;
HGrTexture s_uiIconFixed;

HFrameImageList UiIconDecorations() {
  EDASSERTMSG(s_uiIconDecorations, "UiIcon: no decoration list");
  return s_uiIconDecorations;
}

// A maker may give no texture (a picture that cannot be made): the caller
// gets none rather than a handle on nothing.
HGrTexture UiIconNewHandle(HGrTexture cached) { return cached ? GrTextureDuplicate(cached) : nullptr; }

}  // namespace

HGrTexture UiIconGetItem(uint32_t itemId) {
  EDASSERTMSG(itemId, "UiIcon: item 0");
  return UiIconNewHandle(s_uiIconItems.Get(itemId));
}

HGrTexture UiIconGetPvpItem(uint32_t index, uint32_t dye) {
  EDASSERTMSG(index, "UiIcon: PvP item 0");
  // Both halves must fit in 16 bits, or a wide dye would spill into the index and fetch another
  // item's icon.
  EDASSERTMSG(index < 0x10000 && dye < 0x10000, "UiIcon: PvP item key out of range");
  return UiIconNewHandle(s_uiIconPvpItems.Get((index << 16) | dye));
}

HGrTexture UiIconGetPvpItemFile(uint32_t fileId) {
  EDASSERTMSG(fileId, "UiIcon: PvP icon file 0");
  return UiIconNewHandle(s_uiIconPvpItems.Get(fileId, kUiIconPvpFormFile));
}

HGrTexture UiIconGetPvpItemEntry(uint32_t entry) {
  EDASSERTMSG(entry, "UiIcon: PvP entry 0");
  return UiIconNewHandle(s_uiIconPvpEntries.Get(entry));
}

void UiIconForgetItem(uint32_t itemId) { s_uiIconItems.Remove(itemId); }

void UiIconItemChanged(uint32_t itemId) {
  // The old icon goes first, so that a window fetching again in answer to the event misses the
  // cache and gets a newly made one.
  UiIconForgetItem(itemId);
  GameEvtSend<GameEvtUiIconItemChanged>(itemId);
}

void UiIconTestSetItemMaker(UiIconItemMaker maker) {
  // Icons from the former maker must not be served under the new one. The decoration sheet goes
  // too, so drawing afterwards needs UiIconCreateImageList again.
  UiIconReleaseAll();
  s_uiIconItemMaker = maker;
}

void UiIconReleaseAll() {
  s_uiIconItems.Clear();
  s_uiIconPvpItems.Clear();
  s_uiIconPvpEntries.Clear();
  s_uiIconSkills.Clear();
  HandleReleaseIfSet(&s_uiIconFixed);
  HandleReleaseIfSet(&s_uiIconDecorations);
}

HFrameImageList UiIconListCreate(uint32_t capacity, uint32_t flags) {
  const bool blended = flags & 1;
  HFrameImageList list = g_uiIconListCalls.create(blended ? PixelFormat(15) : PixelFormat(21), blended ? 7 : 0,
                                                  blended ? 18 : 0x100000, kUiIconCellSize, kUiIconCellSize,
                                                  capacity);
  g_uiIconListCalls.addPlane(list, PixelFormat(0), 7, blended ? 18 : 0);
  g_uiIconListCalls.setParams(list, 2, 0);
  return list;
}

void UiIconCreateImageList() {
  EDASSERTMSG(!s_uiIconDecorations, "UiIcon: a second decoration list");
  wchar name[FILE_NAME_CHARS];
  FileIdToName(kUiIconDecorationFile, name);
  s_uiIconDecorations = g_uiIconListCalls.load(PixelFormat(0), 7, 18, kUiIconCellSize, kUiIconCellSize, 256, 128,
                                                name, 5);
}

void UiIconDraw(HFrameImageList list, uint32_t cell, uint32_t skill, uint32_t flags) {
  HFrameImageList deco = UiIconDecorations();
  // The fixed picture wins over a skill: with this flag set, the skill number is not looked at.
  if (flags & UI_ICON_DRAW_FIXED) {
    // Loaded at the first draw that needs it, then kept for later ones until UiIconReleaseAll.
    if (!s_uiIconFixed) {
      wchar name[FILE_NAME_CHARS];
      FileIdToName(kUiIconFixedFile, name);
      s_uiIconFixed = GrTextureLoad(name, 0);
    }
    g_uiIconListCalls.copyTexture(list, cell, s_uiIconFixed, {0, 0}, 0, 0);
    g_uiIconListCalls.copyCell(list, cell, deco, kUiIconCellFrame, kUiIconModeOver);
  } else if (skill) {
    const ImgRect whole = {0, 0, kUiIconCellSize, kUiIconCellSize};
    // The borrowed texture is handed over at once, before another Get on the skill cache could
    // evict it.
    g_uiIconListCalls.setCell(list, cell, {4, 4}, s_uiIconSkills.Get(skill), whole, 0, 0);
    g_uiIconListCalls.copyCell(list, cell, deco, kUiIconCellFrame, kUiIconModeOver);
    if (ConstGetSkill(skill)->flags & kUiIconSkillMarkBit)
      g_uiIconListCalls.copyCell(list, cell, deco, kUiIconCellSkillMark, kUiIconModeMark);
  } else {
    g_uiIconListCalls.copyCell(list, cell, deco, kUiIconCellEmpty, kUiIconModeOver);
  }
  // B is drawn before A, so A lies on top where both are set.
  if (flags & UI_ICON_DRAW_MARK_B) g_uiIconListCalls.copyCell(list, cell, deco, kUiIconCellMarkB, kUiIconModeMark);
  if (flags & UI_ICON_DRAW_MARK_A) g_uiIconListCalls.copyCell(list, cell, deco, kUiIconCellMarkA, kUiIconModeMark);
  // Must stay last: it takes the finished cell, frame and markers included, as a texture, adjusts
  // its colours and writes it back over the cell.
  if (flags & UI_ICON_DRAW_DISABLED) {
    Vec2 size, origin;
    HGrTexture composed = g_uiIconListCalls.cellTexture(list, cell, &size, &origin);
    g_uiIconListCalls.adjustColor(composed, 0.0f, 1.0f, 0.0f, 0.25f, 1.0f);
    g_uiIconListCalls.copyTexture(list, cell, composed, {0, 0}, 0, 0);
    HandleClose(composed);
  }
}

void UiIconDrawFile(HFrameImageList list, uint32_t cell, const wchar* fileName) {
  EDASSERTMSG(fileName && *fileName, "UiIcon: no file name");
  // Loaded for this one draw and closed below; pictures named by file do not pass through the
  // caches.
  HGrTexture texture = GrTextureLoad(fileName, kUiIconTextureFlags);
  g_uiIconListCalls.copyTexture(list, cell, texture, {0, 0}, 0, 0);
  g_uiIconListCalls.copyCell(list, cell, UiIconDecorations(), kUiIconCellFrame, kUiIconModeOver);
  HandleClose(texture);
}
