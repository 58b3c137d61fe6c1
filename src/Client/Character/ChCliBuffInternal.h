#pragma once
// The character client's buff table (ChCliBuff.cpp fills it).
struct ChCliBuff {};
