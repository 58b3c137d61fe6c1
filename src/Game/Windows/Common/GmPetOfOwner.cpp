// The pet table is keyed by the pet's agent; the commanders know the owner.
#include "Client/Character/ChCliApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"

int GmPetOfOwner(uint32_t owner, ChCliPetInfo* out) {
  if (!owner) return 0;
  uint32_t cursor = 0;
  ChCliPetInfo pet;
  while (ChCliNextPet(&cursor, &pet))
    if (pet.ownerAgent == owner) {
      if (out) *out = pet;
      return 1;
    }
  return 0;
}
