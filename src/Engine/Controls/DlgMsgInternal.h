#pragma once
// The message dialog's program-wide icon list, for the module's own files and tests.
#include "Engine/Frame/FrApi.h"
#include "Platform/Evt/EvtApi.h"

// The list DlgMsgSetIconImages keeps; null for none.
HFrameImageList DlgMsgIconImages();
// The handler of event 6 (shutdown) that closes the list.
void DlgMsgOnShutdown(const EvtDispatchInfo* info, const void* data);
