#pragma once
// The cinematic's own helpers shared by its files.
#include "Client/Cinematic/CiScriptApi.h"

// Schedules `event` before the first event that is due later, searching
// from `from`; false, nothing scheduled, when the cinematic has scheduled
// CI_EVENT_LIMIT events (logged once). On success *placed is the new event.
bool CiScheduleEvent(CiCinematic* cin, const CiEvent& event, std::list<CiEvent>::iterator from,
                     std::list<CiEvent>::iterator* placed);
// Appends `event` at the end of the list (a scene's events, in script order).
bool CiAppendEvent(CiCinematic* cin, const CiEvent& event);
// Whether a repeat (command 90) schedules command `id` again.
bool CiRepeatable(uint32_t id);
