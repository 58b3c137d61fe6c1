#pragma once
// The character client's attribute table (ChCliAttrib.cpp fills it): records
// sorted by agent id.
struct ChCliAttrib {};
