// The character client: the character API's own messages. Not built yet: the
// operations take their messages and change nothing.
#include "Client/Character/ChCliInternal.h"

void ChCliContext::ChCliPartyMsg53(uint32_t, uint32_t) {}
void ChCliContext::ChCliAgentViewMsg54(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliPartyAgentRemove(uint32_t) {}
void ChCliContext::ChCliRecvMsg69(uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg70(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg71(const MsgPoint*, uint32_t, uint32_t) {}
void ChCliContext::ChCliAgentViewMsg72(uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg91(uint32_t) {}
void ChCliContext::ChCliAgentViewMsg92(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg106(uint32_t) {}
void ChCliContext::ChCliRecvMsg107(uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg108(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliPartyMsg112(uint32_t) {}
void ChCliContext::ChCliPartyMsg113(uint32_t) {}
void ChCliContext::ChCliRecvMsg122(uint32_t, const wchar*, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg123(uint32_t) {}
void ChCliContext::ChCliRecvMsg124(uint32_t) {}
void ChCliContext::ChCliRecvMsg125(uint32_t) {}
void ChCliContext::ChCliRecvMsg126(uint32_t, const wchar*, uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg130(uint32_t, uint32_t) {}
void ChCliContext::ChCliNotifyByKind(const uint32_t*) {}
void ChCliContext::ChCliAgentViewMsg135(uint32_t, uint32_t, uint32_t, const uint32_t*, const uint32_t*,
                                        const uint32_t*) {}
void ChCliContext::ChCliAgentViewMsg136(uint32_t) {}
void ChCliContext::ChCliAgentViewMsg137(uint32_t, const float*, const float*) {}
void ChCliContext::ChCliRecvMsg148(uint32_t, uint32_t) {}
void ChCliContext::ChCliMapTagMsg151(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliAgentViewMsg162(const MsgPoint*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliAgentViewMsg165(uint32_t, const MsgPoint*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliAgentViewMsg167(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliAgentViewMsg168(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliAgentPlaySound(uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg171(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliReportAgentInit() {}
void ChCliContext::ChCliAgentViewMsg175(uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg176(const wchar*) {}
void ChCliContext::ChCliServerPrefsSet(uint32_t, const uint8_t*) {}
void ChCliContext::ChCliRecvMsg185() {}
void ChCliContext::ChCliWeaponBarMsg186(const wchar*, uint32_t) {}
void ChCliContext::ChCliWeaponBarMsg187() {}
void ChCliContext::ChCliRecvMsg191(uint32_t) {}
void ChCliContext::ChCliRecvMsg192(uint32_t, const uint32_t*) {}
void ChCliContext::ChCliRecvMsg193(uint32_t, const wchar*, uint32_t, const wchar*, uint32_t) {}
void ChCliContext::ChCliScoreHistoryMsg194(uint32_t, uint32_t) {}
void ChCliContext::ChCliScoreHistoryMsg195(uint32_t, uint32_t) {}
void ChCliContext::ChCliVendorMsg207(uint32_t, uint32_t) {}
void ChCliContext::ChCliSkillMsg215(uint32_t, uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg224(uint32_t, uint32_t) {}
void ChCliContext::ChCliVendorMsg248(uint32_t, uint32_t) {}
void ChCliContext::ChCliAgentDataRemove(uint32_t) {}
void ChCliContext::ChCliRecvMsg253(uint32_t, uint32_t) {}
void ChCliContext::ChCliRecvMsg254(const wchar*, uint32_t) {}

void ChCliAgentDropped(uint32_t) {}
