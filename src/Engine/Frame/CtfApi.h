#pragma once
// The text-services path of the input-method layer: module operations the
// layer calls when the current layout is not an input method of the manager.
#include "Base/rtl/BaseTypesApi.h"

// Start-up: false when no text service framework is there (the manager's path is used).
bool CtfStartup();
bool CtfAvailable();
// Creates the text store for the window and activates the framework on it.
void CtfAttach(uintptr_t win);
void CtfFocusTextStore();
void CtfFocusEmptyDocument();
bool CtfStoreFocused();
void CtfSetText(const char16_t* text, uint32_t count);
void CtfSetSelection(uint32_t caret, uint32_t start, uint32_t end);
void CtfSetTextRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
void CtfTerminateComposition();
void CtfSelectCandidate(uint32_t index);
void CtfCloseCandidates();
// Keys: eaten when the service's test and the key itself both report it.
bool CtfFilterKey(bool down, uint32_t vk);
// UI-less mode: only a change reaches the service, ending a running composition.
void CtfSetUiLess(bool on);
void CtfShutdown();
// The status record of the current language (open value and language class).
void CtfPostStatus();

// The full-screen setting the graphics back end reports; handed on only when it changes.
void ImeSetFullScreen(int fullScreen);
