#pragma once
// What the chat window's two sources share.
#include "Game/Windows/Chat/GmChatApi.h"

#include <string>

// Edit message numbers the window sends.
constexpr uint32_t kGmChatEditMarks = 73, kGmChatEditLimit = 74, kGmChatEditHint = 76, kGmChatEditRedraw = 84,
                   kGmChatEditWarning = 85;
constexpr uint32_t kGmChatNoWarning = 100298;
// Numeric preference: the chat tab.
constexpr uint32_t kGmChatPrefTab = 2;

FrId GmChatChild(const GmChatWindow* w, int32_t id);
std::u16string GmChatEditText(FrId edit);
void GmChatSetEditText(FrId edit, const std::u16string& text);
