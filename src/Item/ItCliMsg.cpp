// The item messages whose work belongs to the inventories, bags, trades and
// item changes: taken and ignored until those parts of the client exist.
#include "Item/ItCliInternal.h"

void ItCliContext::AvAgentTakeValue(uint32_t, uint32_t) {}
void ItCliContext::ItCliInventoryRemove(uint32_t) {}
void ItCliContext::ItCliRecvMsg313(uint32_t) {}
void ItCliContext::ItCliRecvMsg314(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg316(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg317(uint32_t, const wchar*) {}
void ItCliContext::ItCliRecvMsg319(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg321(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg322(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg323(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg324(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg326(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg327(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg328(uint32_t) {}
void ItCliContext::ItCliRecvMsg329(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg330(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg331(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg332(uint32_t, uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg334(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg335(uint32_t, uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg336(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg337(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg338(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg339(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg340(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg341(uint32_t, uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg343(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg344(uint32_t, uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg345(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg346(uint32_t) {}
void ItCliContext::ItCliRecvMsg349(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg350(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg351(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg352(uint32_t, const uint32_t*) {}
void ItCliContext::ItCliRecvMsg353(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg354(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg355(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg356(uint32_t, uint32_t, uint32_t, const wchar*, const uint32_t*) {}
void ItCliContext::ItCliRecvMsg357(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const wchar*, const uint32_t*) {}
void ItCliContext::ItCliRecvMsg358(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const wchar*, const uint32_t*) {}
void ItCliContext::ItCliRecvMsg359(uint32_t, uint32_t, const uint32_t*) {}
void ItCliContext::ItCliRecvMsg360() {}
void ItCliContext::ItCliRecvMsg361() {}
void ItCliContext::ItCliRecvMsg362() {}
void ItCliContext::ItCliRecvMsg363(uint32_t) {}
void ItCliContext::ItCliRecvMsg365(uint32_t, uint32_t) {}
void ItCliContext::ItCliRecvMsg366(uint32_t, uint32_t, const uint32_t*) {}
void ItCliContext::ItCliRecvMsg367() {}
void ItCliContext::ItCliRecvMsg368() {}
void ItCliContext::ItCliRecvMsg369(uint32_t) {}
