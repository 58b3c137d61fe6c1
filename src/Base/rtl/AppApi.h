#pragma once
// The program's identity: its names and its two build numbers.
#include "Base/rtl/BaseTypesApi.h"

const wchar* AppGetShortName();  // "Xq": the program file and data archive are named after it
const wchar* AppGetName();       // "Harrowmere"
const wchar* AppShortName();     // "xq1": the abbreviation in lower case and the edition number

// The build of the client's code: the crash report, the event recording
// header, the network diagnostic and every server greeting carry it.
uint32_t AppGetBuildId();
// The build of the distributed program, compared by the update check with
// the current build the file servers report. Not the same number.
uint32_t BuildNumber();

// Records that the program is failing (the crash report and fatal disk
// errors call it): what runs at exit then skips its leak report.
void AppMarkFailing();
bool AppIsFailing();
