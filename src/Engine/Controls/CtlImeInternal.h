#pragma once
// What the input-method windows share.
#include "Engine/Frame/FrApi.h"

// Message 1 of both windows: the window's translucent black (kind 0) and the
// highlight (kind 1) as solid rectangles; other kinds draw nothing (false).
bool CtlImeSolidBackground(const FrMsgRec* msg, const FrBackgroundRec* rec);
