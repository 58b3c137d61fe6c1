#pragma once
// The skill and equipment template store: the ".txt" files under the user's
// "Templates/Skills" (kind 0) and "Templates/Equipment" (kind 1) folders,
// each holding one template code. Records get small ids (from 1, freed ids
// reused most recent first); names are paths relative to the kind's folder,
// without the extension, with backslashes between subfolders.
#include "Base/rtl/BaseTypesApi.h"
#include "Net/Proto/AcctTemplateApi.h"

#include <cstdint>

constexpr uint32_t ACCT_TEMPLATE_SKILL = 0;
constexpr uint32_t ACCT_TEMPLATE_EQUIP = 1;
constexpr uint32_t ACCT_TEMPLATE_PATH_MAX = 260;

// Result codes of the operations that take a result pointer (set to OK first).
constexpr uint32_t ACCT_TEMPLATE_UNDECODABLE = 0;
constexpr uint32_t ACCT_TEMPLATE_BAD_NAME = 1;
constexpr uint32_t ACCT_TEMPLATE_FILE_ERROR = 2;  // missing, exists, or cannot be written
constexpr uint32_t ACCT_TEMPLATE_OK = 3;

// Cleans a name into `out` (size units, size > 0): leading blanks, control
// characters, dots and backslashes go, as do control characters, repeated
// backslashes and the characters . * : / < > | " ? anywhere, and trailing
// blanks. 1 when something is left.
int AcctTemplateCleanName(const wchar* name, wchar* out, uint32_t size);

void AcctTemplateScan(uint32_t kind);
int AcctTemplateScanned(uint32_t kind);
void AcctTemplateForget(uint32_t kind);
// The next template (flag 0) or folder of the kind after *cursor lying
// directly in `folder` (a folder path followed by a backslash, or "" for the
// top level): 1 with its id in *cursor, or 0 with *cursor 0 at the end.
int AcctTemplateNextInFolder(uint32_t kind, const wchar* folder, uint32_t* cursor);
int AcctTemplateNextSubfolder(uint32_t kind, const wchar* folder, uint32_t* cursor);
const wchar* AcctTemplateFolderPath(uint32_t folderId);
const wchar* AcctTemplateName(uint32_t id);
const wchar* AcctTemplateDisplayName(uint32_t id);
uint32_t AcctTemplateFlag(uint32_t id);
uint32_t AcctTemplateKind(uint32_t id);
void AcctTemplateRootPath(uint32_t kind, wchar out[ACCT_TEMPLATE_PATH_MAX]);

int AcctTemplateLoadSkill(uint32_t id, TemplateSkill* out, uint32_t* result);
int AcctTemplateLoadEquip(uint32_t id, TemplateEquip* out, uint32_t* result);
// Save, overwriting a file of the same name; flag must be 0. A template the
// code cannot hold is refused with result 0 and nothing written.
int AcctTemplateSaveSkill(uint32_t flag, const wchar* name, const TemplateSkill* tpl, uint32_t* result);
int AcctTemplateSaveEquip(uint32_t flag, const wchar* name, const TemplateEquip* tpl, uint32_t* result);
int AcctTemplateRename(uint32_t id, const wchar* name, uint32_t* result);
int AcctTemplateDelete(uint32_t id, uint32_t* result);
// 0 skill code, 1 equipment code, 2 neither.
uint32_t AcctTemplateCodeKind(const wchar* code);

void AcctSkillTemplateEncode(const TemplateSkill* tpl, StrCharArrayW* out);
void AcctEquipTemplateEncode(const TemplateEquip* tpl, StrCharArrayW* out);
int AcctSkillTemplateDecode(const wchar* text, TemplateSkill* tpl, uint32_t* result);
int AcctEquipTemplateDecode(const wchar* text, TemplateEquip* tpl, uint32_t* result);
bool AcctSkillTemplateFixSecondary(TemplateSkill* tpl);
bool AcctSkillTemplateCheckSecondary(const TemplateSkill* tpl);

// Turns the bytes of a template file into its code: characters up to the
// first one outside the code's alphabet, at most `size` - 1. The file is
// outside input: any bytes are accepted.
void AcctTemplateFileText(const void* data, size_t bytes, wchar* out, uint32_t size);

// ---- Names the template windows call these operations by ----------------------------------
// Thin forwards: each is the operation it names, never a second implementation.
inline int AcctEquipTemplateWrite(uint32_t flag, const wchar* name, const TemplateEquip* tpl, uint32_t* result) {
  return AcctTemplateSaveEquip(flag, name, tpl, result);
}
inline int AcctSkillTemplateWrite(uint32_t flag, const wchar* name, const TemplateSkill* tpl, uint32_t* result) {
  return AcctTemplateSaveSkill(flag, name, tpl, result);
}
inline void AcctTemplateLoadKind(uint32_t kind) { AcctTemplateScan(kind); }
inline void AcctTemplateUnloadKind(uint32_t kind) { AcctTemplateForget(kind); }
inline int AcctTemplateKindLoaded(uint32_t kind) { return AcctTemplateScanned(kind); }
inline int AcctTemplateNextFolder(uint32_t kind, const wchar* folder, uint32_t* cursor) {
  return AcctTemplateNextSubfolder(kind, folder, cursor);
}
inline int AcctTemplateReadEquip(uint32_t id, TemplateEquip* out, uint32_t* result) {
  return AcctTemplateLoadEquip(id, out, result);
}
inline int AcctTemplateReadSkill(uint32_t id, TemplateSkill* out, uint32_t* result) {
  return AcctTemplateLoadSkill(id, out, result);
}
inline void AcctTemplateKindFolder(uint32_t kind, wchar out[ACCT_TEMPLATE_PATH_MAX]) { AcctTemplateRootPath(kind, out); }
inline uint32_t AcctTemplateGetOrigin(uint32_t id) { return AcctTemplateFlag(id); }
inline bool AcctSkillTemplateTrimSecondary(TemplateSkill* tpl) { return AcctSkillTemplateFixSecondary(tpl); }
inline bool AcctSkillTemplateUsesSecondary(const TemplateSkill* tpl) { return AcctSkillTemplateCheckSecondary(tpl); }
