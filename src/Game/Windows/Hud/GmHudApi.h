#pragma once
// The HUD bars: the skill bar (the player's bar on the HUD, a hero's in the
// deck builder and the commanders) and the weapon bar. The game view reaches
// the bars through the windows seam (GmSkBarProc, GmWeaponBarProc); the
// slot procedures are the bars' own.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

uint32_t GmSkBarProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmSkSlotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmWeaponBarProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmWeaponSlotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The performance monitor ("Perf", only with the "perf" command-line flag):
// a line of rendering, network and server figures refreshed every second,
// and a five-series sound graph sampled every drawn frame. Every "Perf"
// frame shares the one refresh timer and the one graph.
uint32_t GmPerfProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t GM_PERF_TEXT_FIGURES = 1115, GM_PERF_TEXT_SERVER = 1864;
constexpr float GM_PERF_PERIOD = 1.0f;
constexpr uint32_t GM_PERF_SERIES = 5;
// The figures line: counter 12 of the last frame, the frame rate, the
// network rate and the server's load fraction (shown as a percentage).
const wchar* GmPerfFiguresText(uint32_t draws, uint32_t frames, uint32_t rate, float load);
// The graph's sample from the sound statistics (kind 3 in megabytes).
void GmPerfSample(float out[GM_PERF_SERIES]);
// Test seams: the shared graph (null when none) and whether the refresh timer runs.
HandleRec* GmPerfTestGraph();
bool GmPerfTestTimerRuns();
