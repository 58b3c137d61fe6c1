#pragma once
// What the inventory windows ask of their neighbours beyond the item client:
// sounds, the frame cursor's pictures and the player's appearance, one call
// each, so that a test sees and steers them (the program's are in
// InvPeers.cpp). The item client itself is read directly: tests build its
// items through the server's messages.
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Client/Item/ItCliApi.h"

#include <cstdint>

class InvPeers {
 public:
  virtual ~InvPeers() = default;
  virtual void PlaySound(uint32_t file);
  // The frame's own cursor: a picture by archive file and hotspot, the
  // name-file picture over it, a texture, or none.
  virtual void CursorImage(FrId frame, uint32_t file, uint32_t hotX, uint32_t hotY);
  virtual void CursorName(FrId frame, uint32_t file);
  virtual void CursorTexture(FrId frame, HGrTexture texture);
  virtual void CursorClear(FrId frame);
  // Field 6 of the player's composite appearance word; 0 without a player composite.
  virtual uint32_t AppearanceField6();
};

// The neighbours in force; a test installs its own and puts back the
// previous one (null: the program's).
InvPeers& InvPeersGet();
InvPeers* InvPeersSet(InvPeers* peers);

// An item the item client knows with its details (the windows' rules need
// them): a server's item may be gone, or not complete yet.
inline bool InvItemKnown(uint32_t item) {
  return item && ItCliItemExists(item) && (ItCliGetItemState(item) & IT_STATE_COMPLETE);
}
// An event's inventory is the player's own.
inline bool InvIsPlayers(uint32_t ownerKey) {
  return ItCliHasPlayerInventory() && ownerKey == ItCliGetPlayerOwnerKey();
}
