// The character client: dialog and service window notices. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliContext::ChCliVendorMsg120(uint32_t, uint32_t, const uint32_t*) {}
void ChCliContext::ChCliRecvMsg132(uint32_t, const uint32_t*) {}
void ChCliContext::ChCliVendorMsg133(uint32_t) {}
void ChCliContext::ChCliVendorMsg134(uint32_t) {}
void ChCliContext::ChCliRecvMsg196(uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg197(uint32_t) {}
void ChCliContext::ChCliRecvMsg198(uint32_t, const wchar*) {}
void ChCliContext::ChCliVendorMsg199(uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg200(uint32_t, uint32_t, uint32_t, const uint32_t*) {}
void ChCliContext::ChCliRecvMsg201(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg202(uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg203(uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg204(uint32_t) {}
void ChCliContext::ChCliVendorMsg205(uint32_t) {}
void ChCliContext::ChCliRecvMsg206(uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg213() {}
void ChCliContext::ChCliRecvMsg214() {}
void ChCliContext::ChCliRecvMsg217(uint32_t, const uint32_t*) {}
void ChCliContext::ChCliRecvMsg225(uint32_t, uint32_t, const uint32_t*) {}
void ChCliContext::ChCliVendorMsg226(uint32_t) {}
