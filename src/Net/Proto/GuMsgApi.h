#pragma once
// The guild protocol block: the guild module's rows of channel 0 (the table
// GuProto.inc; GuProto.h has the client interface `GuClient`, its factory,
// GuProtoRegister and GuProtoHook) and the senders of the guild client's
// requests.
//
// Every sender queues its message on the game connection and returns 1, or
// logs and returns 0 when there is none. Texts are truncated to their field
// (its size less the terminator) and always terminated; a guild's key is
// 16 bytes, copied as they are. INT fields travel with their width's low bytes.
#include "Base/rtl/BaseTypesApi.h"
#include "GuProto.h"

constexpr uint32_t GU_KEY_SIZE = 16;

// f1 = value, f2 = the text in 20 characters.
int GuCliSendMsg186(const wchar* text, uint32_t value);
int GuCliSendMsg187(const wchar* text, uint32_t value);
// f1 = b, f2 = the text in 32 characters, f3 = a.
int GuCliSendMsg188(const wchar* text, uint32_t a, uint32_t b);
// f1 = b, f2 = the key, f3 = a.
int GuCliSendMsg189(const uint8_t key[GU_KEY_SIZE], uint32_t a, uint32_t b);
int GuCliSendMsg190(const uint8_t key[GU_KEY_SIZE], uint32_t a, uint32_t b);
int GuCliSendMsg191(const wchar* text, uint32_t value);
// Note the order: f1 = b, f2 = a.
int GuCliSendMsg192(uint32_t a, uint32_t b);
int GuCliSendMsg193(const wchar* text, uint32_t value);
int GuCliSendMsg194(uint32_t f1);
int GuCliSendMsg195(uint32_t f1);
int GuCliSendMsg196(const wchar* text, uint32_t value);
// f1 = value, f2 = the text in 256 characters.
int GuCliSendMsg197(const wchar* text, uint32_t value);
// f1 = b, f2 = a, f3 = the text in 32 characters.
int GuCliSendMsg198(const wchar* text, uint32_t a, uint32_t b);
