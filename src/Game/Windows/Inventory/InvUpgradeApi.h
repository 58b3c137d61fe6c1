#pragma once
// The item upgrade confirmation: after an upgrade component was dropped on an
// item, the game view opens this window with the server's preview; it shows
// the item that would result and sends the accept or, when closed any other
// way, the cancel (the windows seam's InvUpgradeProc).
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t InvUpgradeProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The creation record, as the game view keeps it.
struct InvUpgradeRec {
  uint32_t item;       // the item to upgrade
  uint32_t unused;
  uint32_t result;     // the item that would result
  uint32_t component;  // the upgrade component
};

enum : int32_t {
  INV_UPGRADE_CHILD_CANCEL = 0,
  INV_UPGRADE_CHILD_ACCEPT = 1,
  INV_UPGRADE_CHILD_QUESTION = 2,
  INV_UPGRADE_CHILD_LABEL = 3,
  INV_UPGRADE_CHILD_ICON = 4,
  INV_UPGRADE_CHILD_NAME = 5,
};
constexpr uint32_t INV_UPGRADE_TEXT_TITLE = 39909, INV_UPGRADE_TEXT_QUESTION = 52391;
// Item name flags of the texts.
constexpr uint32_t INV_UPGRADE_NAME_COMPONENT = 1, INV_UPGRADE_NAME_ITEM = 65, INV_UPGRADE_LABEL = 69;
// The icon's size.
constexpr float INV_UPGRADE_ICON_WIDTH = 52, INV_UPGRADE_ICON_HEIGHT = 64;
