#pragma once
// Shared between the named threads and the watchdog.
#include "Platform/Exe/ExeThreadApi.h"
#include "Platform/Os/OsApi.h"

// Guards the list of named threads; the watchdog holds it while it reports.
extern OsCritSec g_exeThreadListLock;

// The procedure every named thread runs: counts it, calls its procedure and
// unlists it.
uint32_t ExeThreadProc(ExeThreadRec* thread);

// Hands the listed threads to the deadlock report. Caller holds the list lock.
void ExeThreadReportLocked(const ExeThreadRec* hung);
bool ExeThreadListEmpty();
