#pragma once
// The process-wide state of the window classes (a class image list and its
// live-instance count, a page chosen last time, a context, a file cache),
// listed so that a test suite, which runs many tests in one process, can put
// all of it back after each test. A window module registers its reset once,
// at static initialisation:
//   const bool s_invSlotReset = GmWinResetRegister("InvSlot", InvSlotResetClass);
// The program never runs the list: its state lives as long as the process.
#include <cstdint>

using GmWinResetFn = void (*)();
// Adds the reset under a name (for the log); answers true so that a static
// bool can hold the call. The same function twice is kept once.
bool GmWinResetRegister(const char* name, GmWinResetFn reset);
// Runs every registered reset, in the order they were registered.
void GmWinResetAll();
// How many resets are registered.
uint32_t GmWinResetCount();
