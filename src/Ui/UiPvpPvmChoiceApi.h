#pragma once
// The play-type choice before character creation: a card for a character
// that plays the campaigns (card 0) and one for a character made only for
// player-versus-player play (card 1), with "Back" and "Next". A card whose
// kind the account may not create is grey and disabled, and hovering it
// shows why. Notifies the parent UI_PVP_PVM_NOTIFY_BACK, or
// UI_PVP_PVM_NOTIFY_CHOSEN with the chosen card index (-1 for none).
#include "Engine/Frame/FrApi.h"

#include <cstdint>

constexpr uint32_t UI_PVP_PVM_NOTIFY_BACK = 6, UI_PVP_PVM_NOTIFY_CHOSEN = 7;
constexpr int32_t UI_PVP_PVM_TITLE = 1, UI_PVP_PVM_CARDS = 2, UI_PVP_PVM_BACK = 3, UI_PVP_PVM_NEXT = 4,
                  UI_PVP_PVM_PVM_RESTRICT = 5, UI_PVP_PVM_PVP_RESTRICT = 6;

uint32_t UiPvpPvmChoiceProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
