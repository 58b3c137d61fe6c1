#pragma once
// Profile files: 16-bit text in sections of keys, each key holding a list of
// comma-separated values, with their own rules for quotes, comments and
// lists. Files loaded into one profile are merged in load order (a later
// file's values win at the indexes it gives). Section and key names match
// without regard to A-Z case and keep the order and spelling in which they
// first appeared. A profile is used by one thread at a time.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/StrApi.h"

using HProfile = HandleRec*;
using HProfSectionEnum = HandleRec*;
using HProfKeyEnum = HandleRec*;

// Room reserved in front of each serialisation.
constexpr uint32_t PROFILE_SERIALIZE_RESERVE = 65536;

HProfile ProfileCreate();
// Opens a file for reading and queues it; it is parsed before the profile's
// next use. 1 when it opened, 0 otherwise (the profile is unchanged). A file
// that does not begin with the byte-order mark U+FEFF is skipped with a log line.
int ProfileLoad(HProfile profile, const wchar* path);
// Writes the serialised profile; 1 on success, 0 when the file cannot be
// opened or written.
int ProfileSave(HProfile profile, const wchar* path);
// Appends the written form to the character array (its terminator is dropped
// first and the text is left terminated): the byte-order mark, then
// "[name]\r\n", "key=v0,v1\r\n" for each key and "\r\n" after each section.
void ProfileSerialize(HProfile profile, StrCharArrayW* out);

// Reads of value `index`: the stored value when it exists and is not empty,
// else the default. Numbers are read as the C library reads them (the prefix
// sets the radix); a value without digits logs a line and gives the default,
// one with trailing characters logs a line and gives the number.
const wchar* ProfileGetString(HProfile profile, const wchar* section, const wchar* key, const wchar* def,
                              uint32_t index);  // valid until the value changes
int32_t ProfileGetSInt(HProfile profile, const wchar* section, const wchar* key, int32_t def, uint32_t index);
uint32_t ProfileGetInt(HProfile profile, const wchar* section, const wchar* key, uint32_t def, uint32_t index);
float ProfileGetFloat(HProfile profile, const wchar* section, const wchar* key, float def, uint32_t index);

// Stores a copy, creating the section and key as needed.
void ProfileSetString(HProfile profile, const wchar* section, const wchar* key, const wchar* value,
                      uint32_t index);
void ProfileSetInt(HProfile profile, const wchar* section, const wchar* key, uint32_t value, uint32_t index);

// Enumerations hold the profile until they are closed (HandleClose). The
// Next calls return the current name and move on; null at the end.
HProfSectionEnum ProfileEnumSections(HProfile profile);
const wchar* ProfileNextSection(HProfSectionEnum sections);
HProfKeyEnum ProfileEnumKeys(HProfile profile, const wchar* section);  // empty for a missing section
const wchar* ProfileNextKey(HProfKeyEnum keys);
