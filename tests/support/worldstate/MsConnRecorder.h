#pragma once
// The mission client's connection procedures as a started program's
// connection layer takes them, recorded one line per call instead of opening
// anything (MsCliSetConnProcs(&kMsConnRecorder) puts them in, null puts the
// layer back).
#include "Client/Mission/MsCliInternal.h"

#include <string>
#include <vector>

inline std::vector<std::string> g_msConnCalls;
inline const MsCliConnProcs kMsConnRecorder = {
    [] { g_msConnCalls.push_back("travel"); },
    [](uint32_t type, uint32_t map, uint32_t, int32_t, const wchar*, const uint8_t*, const uint8_t*, uint32_t) {
      g_msConnCalls.push_back("travelTo " + std::to_string(type) + " " + std::to_string(map));
    },
    [](uint32_t type, uint32_t map, const SockAddr& address, uint32_t serverValue, uint32_t, uint32_t) {
      g_msConnCalls.push_back("connect " + std::to_string(type) + " " + std::to_string(map) + " " +
                              std::to_string(address.addr >> 24) + " " + std::to_string(serverValue));
    },
    [] { g_msConnCalls.push_back("disconnect"); },
    [](uint32_t kind) { g_msConnCalls.push_back("cancel " + std::to_string(kind)); },
};
