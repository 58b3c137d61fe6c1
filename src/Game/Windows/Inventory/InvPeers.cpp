// The inventory windows' neighbours as the program has them.
#include "Game/Windows/Inventory/InvInternal.h"

#include "Base/rtl/FileApi.h"
#include "Client/Character/ChCliApi.h"
#include "AgentView/CpsApi.h"
#include "Ui/UiGameWindowApi.h"

namespace {

// Carries out the inventory windows' requests for sounds, cursors and appearance, turning archive
// file ids into names where the called function wants one, and holds the pointer to the object
// that answers them.
constexpr uint32_t kInvPeersAppearanceField = 6;

InvPeers s_invPeersProgram;
InvPeers* s_invPeers = &s_invPeersProgram;

// Taking the array by reference makes the compiler refuse a buffer of another size.
void InvPeersName(uint32_t file, wchar (&name)[FILE_NAME_CHARS]) { FileIdToName(file, name); }

}  // namespace

void InvPeers::PlaySound(uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  InvPeersName(file, name);
  UiPlaySound(name, 0);
}
void InvPeers::CursorImage(FrId frame, uint32_t file, uint32_t hotX, uint32_t hotY) {
  wchar name[FILE_NAME_CHARS];
  InvPeersName(file, name);
  FrSetCursorImage(frame, name, hotX, hotY);
}
void InvPeers::CursorName(FrId frame, uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  InvPeersName(file, name);
  FrSetCursorName(frame, name);
}
void InvPeers::CursorTexture(FrId frame, HGrTexture texture) { FrSetCursorTexture(frame, texture); }
void InvPeers::CursorClear(FrId frame) { FrClearCursor(frame); }
uint32_t InvPeers::AppearanceField6() {
  CpsCompositeInfo info{};
  if (!CpsGetCompositeInfo(nullptr, &info)) return 0;
  return ChCliUnpackField(kInvPeersAppearanceField, info.appearance);
}

InvPeers& InvPeersGet() { return *s_invPeers; }
InvPeers* InvPeersSet(InvPeers* peers) {
  // The program's own object is reported as null, so handing the returned value back to this
  // function restores the earlier state in either case. Ownership of an installed object stays
  // with the caller.
  InvPeers* previous = s_invPeers == &s_invPeersProgram ? nullptr : s_invPeers;
  s_invPeers = peers ? peers : &s_invPeersProgram;
  return previous;
}
