// The character client: map progress, markers, the map-cell grid, location tags and map point sounds. Not built yet:
// the operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliContext::ChCliMapMarkMsg103(const MsgPoint*) {}
void ChCliContext::ChCliDataChunk(uint32_t, const uint32_t*) {}
void ChCliContext::ChCliDataBegin(const uint32_t*, uint32_t) {}
void ChCliContext::ChCliMapMarkMsg140(const uint32_t*) {}
void ChCliContext::ChCliMapMarkMsg141(uint32_t, const MsgPoint*, uint32_t, uint32_t, uint32_t, const wchar*) {}
void ChCliContext::ChCliMapMarkMsg143(uint32_t) {}
void ChCliContext::ChCliMapMarkMsg144(uint32_t, uint32_t) {}
void ChCliContext::ChCliMapMarkMsg145(uint32_t, uint32_t) {}
void ChCliContext::ChCliMapMarkMsg146(uint32_t, uint32_t, uint32_t, const uint32_t*) {}
void ChCliContext::ChCliMapMarkMsg147(const uint32_t*, uint32_t) {}
void ChCliContext::ChCliTitleMsg149(uint32_t, const uint32_t*, uint32_t, const uint32_t*, uint32_t, const uint32_t*,
                                    uint32_t, const uint32_t*, uint32_t, const uint32_t*) {}
void ChCliContext::ChCliTitleMsg150(uint32_t, uint32_t) {}
void ChCliContext::ChCliMapTagMsg152(uint32_t, const wchar*) {}
void ChCliContext::ChCliRecvMsg153(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliTitleMsg154(uint32_t, uint32_t) {}
void ChCliContext::ChCliPlaySoundAt(const MsgPoint*, uint32_t) {}
void ChCliContext::ChCliRecvMsg251(uint32_t, const uint32_t*) {}
void ChCliContext::ChCliRecvMsg252(uint32_t, uint32_t, uint32_t) {}
