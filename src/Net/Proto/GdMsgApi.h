#pragma once
// The gadget protocol block: the gadget module's rows of channel 0 (the
// table GdProto.inc; GdProto.h has the client interface `GdClient`, its
// factory, GdProtoRegister and GdProtoHook). Incoming only.
//
// Messages 270 carry a long text in pieces, joined in one accumulator for
// the program; message 271 hands it to the gadget client and empties it.
#include "Base/rtl/BaseTypesApi.h"
#include "GdProto.h"

// Characters the accumulator keeps: a piece that would take the text past
// this is dropped, with every later piece before the next 271.
constexpr uint32_t GD_TEXT_MAX = 32768;

// Empties the accumulator and its overflow mark: the pieces belong to one
// connection, so its end and the map's drop them.
void GdMsgClearText();
