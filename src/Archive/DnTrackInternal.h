#pragma once
// What the tracker and the request layer share.
#include "Archive/DnApi.h"

const DnFcOps& DnOps();
bool DnEnabledFlag();
void DnTrackTestReset();
// Frees every record of both lists without cancelling their groups.
void DnFreeRecords();
