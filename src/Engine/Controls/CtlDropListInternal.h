#pragma once
// The drop list's object, for its own file and its tests.
#include "Base/rtl/ArrayApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Controls/CtlDisplayTextInternal.h"

#include <type_traits>

// One entry: its encoded text and, once decoded, its display text.
struct CtlDropListItem {
  uint32_t serial;  // the request value of its pending or last decode
  uint32_t value;   // the caller's
  CtlDisplayText text;
  uint32_t addedBy;  // 1 added by message 70, 0 by message 71

  const wchar* Display() const { return text.HasDisplay() ? text.Display() : nullptr; }
};
template <>
struct ArrayRelocatable<CtlDropListItem> : std::true_type {};

constexpr uint32_t CTL_DROPLIST_TYPED_MAX = 32;

struct CDropList {
  Array<CtlDropListItem> items{8};
  wchar typed[CTL_DROPLIST_TYPED_MAX] = {};
  uint32_t typedCount = 0;
  float maxHeight = 2000.0f;
  int32_t selected = -1;
  CtlDropListCompare compare = nullptr;
};

// Stores a new selection, repaints and notifies the parent (6) when it changed.
void CtlDropListSetSelection(FrId frame, CDropList* list, int32_t index);
// Opens the list (it must be closed), one row per entry, the selection highlighted.
void CtlDropListBuildPopup(FrId frame, CDropList* list);
// Destroys the open list, if any; its notification 3 makes the drop list notify 7.
void CtlDropListClosePopup(FrId frame);
// Orders the items by the comparison procedure (none: nothing happens). The
// selection stays on its item; equal items may change places.
void CtlDropListSort(CDropList* list);
