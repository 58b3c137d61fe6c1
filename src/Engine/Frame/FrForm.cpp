// Forms: named layouts from form files or compiled tables. Binding a form
// gives each matching child an item index; from then on the placement part
// asks here for that child's size, position and minimum size.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/ProfileApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrInternal.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace {

// Each form owns the run of items from `first` for `count`. Forms shift as new ones are sorted in,
// but items are only appended, so the item index kept in a frame stays valid.
struct Registry {
  Array<FrForm> forms{16};  // sorted by key
  Array<FrFormItem> items{64};
};
Registry* s_registry;

Registry& Reg() {
  if (!s_registry) s_registry = new Registry;
  return *s_registry;
}

// Index of the first form whose key is not below `key`.
uint32_t LowerBound(uint32_t key) {
  const Array<FrForm>& forms = Reg().forms;
  const FrForm* at = std::lower_bound(forms.begin(), forms.end(), key,
                                      [](const FrForm& f, uint32_t k) { return f.key < k; });
  return uint32_t(at - forms.begin());
}

// The pointer is good only until the next form is added, which may shift or move the array.
const FrForm* Find(uint32_t key) {
  const Array<FrForm>& forms = Reg().forms;
  uint32_t i = LowerBound(key);
  return i < forms.Count() && forms[i].key == key ? &forms[i] : nullptr;
}

// A new form at its sorted place; null when the key is taken.
FrForm* Insert(uint32_t key, uint32_t width, uint32_t height) {
  Registry& r = Reg();
  uint32_t i = LowerBound(key);
  if (i < r.forms.Count() && r.forms[i].key == key) return nullptr;
  // The form starts empty at the current end of the items. The caller must append its items next,
  // before any other form does, and then set the count.
  r.forms.Insert(i, FrForm{key, uint16_t(width), uint16_t(height), uint16_t(r.items.Count()), 0});
  return &r.forms[i];
}

// The item index of a form fits in 16 bits: the array stops growing there.
bool ItemsFull() { return Reg().items.Count() >= FR_FORM_MAX_ITEMS; }

// Callers test for -1, the mark of a frame without an item, before they come here.
const FrFormItem& ItemOf(const FrameRec* frame) {
  const Array<FrFormItem>& items = Reg().items;
  EDASSERTMSG(uint32_t(frame->form.item) < items.Count(), "FrForm: item index beyond the items");
  return items[uint32_t(frame->form.item)];
}

const FrForm& FormOf(uint32_t key) {
  const FrForm* form = Find(key);
  EDASSERTMSG(form, "FrForm: form key not registered");
  return *form;
}

uint32_t AnchorFlags(const wchar* s) {
  uint32_t flags = 0;
  // Setting 0x20 makes ASCII letters lower case, so "TR" and "rt" give the same flags. Other
  // letters are ignored, and a null or empty string gives 0, which centres the item on both axes.
  for (; s && *s; ++s) switch (*s | 0x20) {
      case u'b': flags |= FR_FORM_BOTTOM; break;
      case u'l': flags |= FR_FORM_LEFT; break;
      case u'r': flags |= FR_FORM_RIGHT; break;
      case u's': flags |= FR_FORM_SCREEN; break;
      case u't': flags |= FR_FORM_TOP; break;
      default: break;
    }
  return flags;
}

// The parent's size the item follows: the screen for S, rounded to whole units.
Vec2 FollowSize(const FrFormItem& item, Vec2 parentSize) {
  if (!(item.flags & FR_FORM_SCREEN)) return parentSize;
  Vec2 s = FrGetScreenSize();
  return {std::round(s.x), std::round(s.y)};
}

// Halves rounded down, negatives included.
int32_t Half(int32_t v) { return v >> 1; }
// Clamped first because converting a float outside the range of int32_t is undefined. The fraction
// is cut off toward zero.
int32_t Whole(float v) { return int32_t(std::clamp(v, -1e9f, 1e9f)); }

// Appends one item per key of the section. The value fields are x, y, width, height, anchor
// letters, minimum width and minimum height: 10, 20, 80, 24, TL, 40, 12 puts an 80 by 24 item at
// (10, 20), held to the top left, with a minimum of 40 by 12.
void ReadSection(HProfile profile, const wchar* section, FrForm* form) {
  Registry& r = Reg();
  const uint32_t first = r.items.Count();
  std::unordered_set<uint32_t> seen;
  HProfKeyEnum keys = ProfileEnumKeys(profile, section);
  while (const wchar* key = ProfileNextKey(keys)) {
    // This key holds the form's own design size, which FormLoad has already read.
    if (StrCmpIW(key, u"DefSize") == 0) continue;
    uint32_t hash = StrHashIW(key);
    // Items are matched to children by hash alone, so two keys with one hash could not be told
    // apart; the first one stays.
    if (!seen.insert(hash).second) {
      LogMsgW(2, u"Frame: Control key '%s' in form '%s' hashes to the same value as another key in the same section.",
              key, section);
      continue;
    }
    if (ItemsFull()) {
      LogMsgW(2, u"Frame: Control '%s' in form '%s' is past the limit of form controls.", key, section);
      continue;
    }
    uint32_t flags = AnchorFlags(ProfileGetString(profile, section, key, u"", 4));
    if (!(flags & FR_FORM_SCREEN)) {
      const uint32_t x = flags & (FR_FORM_LEFT | FR_FORM_RIGHT), y = flags & (FR_FORM_TOP | FR_FORM_BOTTOM);
      // Only an item held by its left edge alone is placed without the design width; right-held,
      // centred and stretched items all subtract it. The same goes for top and height below. This
      // only warns, and the item is still added.
      if (x != FR_FORM_LEFT && form->defWidth == 0)
        LogMsgW(2, u"Control '%s' in form '%s' requires a non-zero 'DefSize' width value", key, section);
      if (y != FR_FORM_TOP && form->defHeight == 0)
        LogMsgW(2, u"Control '%s' in form '%s' requires a non-zero 'DefSize' height value", key, section);
    }
    // FR_FORM_CHILD_ID is not set here, so FrFormBind looks the child up by this name hash.
    FrFormItem item = {hash, form->key, flags, 0, 0, 0, 0, 0, 0};
    item.x = int16_t(ProfileGetSInt(profile, section, key, 0, 0));
    item.y = int16_t(ProfileGetSInt(profile, section, key, 0, 1));
    item.width = uint16_t(ProfileGetInt(profile, section, key, 0, 2));
    item.height = uint16_t(ProfileGetInt(profile, section, key, 0, 3));
    item.minWidth = uint16_t(ProfileGetInt(profile, section, key, 0, 5));
    item.minHeight = uint16_t(ProfileGetInt(profile, section, key, 0, 6));
    r.items.Add(item);
  }
  HandleClose(keys);
  // Counted from the array, so skipped keys are left out.
  form->count = uint16_t(r.items.Count() - first);
}

// Id 0 stands for the root frame. The result can be null, which both callers check.
FrameRec* FrameOrRoot(FrId id) { return id ? FrFromIdOrNull(id) : FrGetRootRec(); }

}  // namespace

// ---- Registry ----------------------------------------------------------------------

void FormLoad(const wchar* path) {
  HProfile profile = ProfileCreate();
  if (!ProfileLoad(profile, path)) {
    if (uint32_t id = FileNameGetId(path))
      LogMsgW(2, u"Frame: Failed to load form file %#08x", id);
    else
      LogMsgW(2, u"Frame: Failed to load form file %s", path);
    HandleClose(profile);
    return;
  }
  // The file's forms are sorted in once at the end: a file of many forms
  // costs n log n, not a move of the array per form.
  Registry& r = Reg();
  std::vector<FrForm> added;
  // The new forms are not in the registry until the end, so Find cannot see them; this set catches
  // two sections of the same file with one hash.
  std::unordered_set<uint32_t> keys;
  HProfSectionEnum sections = ProfileEnumSections(profile);
  while (const wchar* section = ProfileNextSection(sections)) {
    const uint32_t key = StrHashIW(section);
    if (Find(key) || !keys.insert(key).second) {
      LogMsgW(2, u"Frame: Form '%s' hashes to same value as an existing form.", section);
      continue;
    }
    // `first` has to be taken before ReadSection appends the section's items.
    FrForm form = {key, uint16_t(ProfileGetInt(profile, section, u"DefSize", 0, 0)),
                   uint16_t(ProfileGetInt(profile, section, u"DefSize", 0, 1)), uint16_t(r.items.Count()), 0};
    ReadSection(profile, section, &form);
    added.push_back(form);
  }
  HandleClose(sections);
  HandleClose(profile);
  // Marks where the new forms begin. The merge needs both parts sorted: keys 2, 5, 9 followed by
  // 3, 7 become 2, 3, 5, 7, 9.
  const uint32_t old = r.forms.Count();
  std::sort(added.begin(), added.end(), [](const FrForm& a, const FrForm& b) { return a.key < b.key; });
  r.forms.Append(added.data(), uint32_t(added.size()));
  std::inplace_merge(r.forms.begin(), r.forms.begin() + old, r.forms.end(),
                     [](const FrForm& a, const FrForm& b) { return a.key < b.key; });
}

void FrLoadFormFile(const wchar* path) {
  EDASSERTMSG(path, "FrForm: null form file path");
  FormLoad(path);
}

// A name that is already registered keeps its first form, and the new size and table are ignored.
void FrRegisterForm(const wchar* name, FrFormSize size, uint32_t count, const uint32_t* table) {
  EDASSERTMSG(name, "FrForm: null form name");
  EDASSERTMSG(count == 0 || table, "FrForm: null item table");
  EDASSERTMSG(count <= FR_FORM_MAX_ITEMS - Reg().items.Count(), "FrForm: too many form items");
  FrForm* form = Insert(StrHashIW(name), size.width, size.height);
  if (!form) return;
  Registry& r = Reg();
  for (uint32_t i = 0; i < count; ++i) {
    // Eight words per item: child id, x, y, width, height, flags, minimum width, minimum height.
    // Only the low 16 bits of the flags are taken, and FR_FORM_CHILD_ID is added so that
    // FrFormBind looks the child up by id, not by name.
    const uint32_t* e = table + 8 * i;
    r.items.Add(FrFormItem{e[0], form->key, (e[5] & 0xFFFF) | FR_FORM_CHILD_ID, int16_t(e[1]), int16_t(e[2]),
                           uint16_t(e[3]), uint16_t(e[4]), uint16_t(e[6]), uint16_t(e[7])});
  }
  form->count = uint16_t(count);
}

// Returns the index just past the form's last item, or 0 when the form is unknown, in which case
// the frame keeps its earlier form.
uint32_t FrFormBind(FrameRec* frame, const wchar* name) {
  const FrForm* found = Find(StrHashIW(name));
  if (!found) return 0;
  // A copy, so the loop does not depend on a pointer into an array that moves when forms are
  // added.
  const FrForm form = *found;
  frame->form.key = int32_t(form.key);
  for (uint32_t i = form.first; i < uint32_t(form.first) + form.count; ++i) {
    const FrFormItem& item = Reg().items[i];
    FrameRec* child = item.flags & FR_FORM_CHILD_ID ? FrLookupChild(&frame->relation, int32_t(item.itemKey))
                                                    : FrLookupChildByName(&frame->relation, item.itemKey);
    // An item without a matching child is passed over; this call does nothing for a child created
    // later.
    if (!child) continue;
    child->form.item = int32_t(i);
    child->extras |= FR_HAS_FORM_ITEM;
    // Nothing is placed here; the queued layout picks up the new item index.
    FrQueueLayout(child, 0);
  }
  return uint32_t(form.first) + form.count;
}

// The form is registered even when the frame is not found. Calling again with the same name binds
// the form from the first table.
uint32_t FrApplyFormData(FrId frame, const wchar* name, FrFormSize size, uint32_t count, const uint32_t* table) {
  EDASSERTMSG(name && count && table, "FrForm: form data without a name or items");
  FrRegisterForm(name, size, count, table);
  FrameRec* f = FrameOrRoot(frame);
  return f ? FrFormBind(f, name) : 0;
}

uint32_t FrApplyForm(FrId frame, const wchar* name) {
  EDASSERTMSG(name, "FrForm: null form name");
  FrameRec* f = FrameOrRoot(frame);
  return f ? FrFormBind(f, name) : 0;
}

const FrForm* FrFormFind(uint32_t key) { return Find(key); }
const Array<FrFormItem>& FrFormItems() { return Reg().items; }

// Frames bound earlier still hold keys and indices into the deleted arrays, so they must be bound
// again before their geometry is asked for.
void FrFormTestReset() {
  delete s_registry;
  s_registry = nullptr;
}

// ---- Geometry for the placement part ---------------------------------------------

Vec2 FrFormDefaultSize(const FrameRec* frame) {
  // -1 means no form is bound to this frame.
  if (frame->form.key == -1) return {0, 0};
  const FrForm& form = FormOf(uint32_t(frame->form.key));
  return {float(form.defWidth), float(form.defHeight)};
}

Vec2 FrFormMinSize(const FrameRec* frame) {
  if (frame->form.item == -1) return {0, 0};
  const FrFormItem& item = ItemOf(frame);
  return {float(item.minWidth), float(item.minHeight)};
}

Vec2 FrFormItemSize(const FrameRec* frame, Vec2 parentSize) {
  if (frame->form.item == -1) return {0, 0};
  const FrFormItem& item = ItemOf(frame);
  // The design size comes from the form that holds the item. The frame's own form.key names the
  // form bound to its children, which may be another one.
  const FrForm& form = FormOf(item.formKey);
  const Vec2 p = FollowSize(item, parentSize);
  auto axis = [](uint32_t size, bool stretch, float parent, uint32_t design) {
    if (size == 0 || !stretch) return float(size);
    // Keeps both margins of the design: an item 200 wide in a design of 800 becomes 400 in a
    // parent of 1000. In a parent of 500 the sum is -100, so it stops at 1. A width of 0 stays 0
    // even when stretched. The 64-bit sum keeps the unsigned sizes from wrapping below zero.
    return float(std::max<int64_t>(1, int64_t(size) + Whole(parent) - int64_t(design)));
  };
  const bool lr = (item.flags & (FR_FORM_LEFT | FR_FORM_RIGHT)) == (FR_FORM_LEFT | FR_FORM_RIGHT);
  const bool tb = (item.flags & (FR_FORM_TOP | FR_FORM_BOTTOM)) == (FR_FORM_TOP | FR_FORM_BOTTOM);
  return {axis(item.width, lr, p.x, form.defWidth), axis(item.height, tb, p.y, form.defHeight)};
}

// `size` is the size the frame really gets, which may differ from the item's, so the far and
// centred cases work from it.
Vec2 FrFormItemPos(const FrameRec* frame, Vec2 parentTopLeft, Vec2 parentSize, Vec2 size) {
  if (frame->form.item == -1) return {0, 0};
  const FrFormItem& item = ItemOf(frame);
  const FrForm& form = FormOf(item.formKey);
  const Vec2 p = FollowSize(item, parentSize);
  // One axis: `near` anchors the start edge, `far` the end edge; y runs down from the top.
  auto axis = [](bool near, bool far, int32_t at, int32_t len, int32_t parent, int32_t design, int32_t own) {
    // The near edge wins when both are set, so a stretched item starts at its design position and
    // its size does the rest.
    if (near) return at;
    // Keeps the gap to the far edge. An item at 700, 80 long, in a design of 800 leaves 20; in a
    // parent of 1000 it lands at 900 and again leaves 20.
    if (far) return parent + at + len - design - own;
    // Keeps the offset between the two centres: an item at 300, 200 long, in a design of 800 lands
    // at 400 in a parent of 1000. Each half is rounded down on its own.
    return at + Half(len) + Half(parent) - Half(design) - Half(own);
  };
  int32_t x = axis(item.flags & FR_FORM_LEFT, item.flags & FR_FORM_RIGHT, item.x, item.width, Whole(p.x),
                   form.defWidth, Whole(size.x));
  int32_t y = axis(item.flags & FR_FORM_TOP, item.flags & FR_FORM_BOTTOM, item.y, item.height, Whole(p.y),
                   form.defHeight, Whole(size.y));
  // A screen item was placed in screen coordinates, but the result is relative to the parent: 900
  // on the screen is 650 in a parent that starts at 250.
  if (item.flags & FR_FORM_SCREEN) x -= Whole(parentTopLeft.x), y -= Whole(parentTopLeft.y);
  return {float(x), float(y)};
}
