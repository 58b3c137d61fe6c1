// The guild UI context: the page the navigation frame showed last and the
// list categories the player collapsed, kept while the game UI lives so a
// reopened window looks as it was left.
#include "Base/rtl/AssertApi.h"
#include "Game/Windows/Guild/GuildApi.h"

namespace {

GuildContext* s_guildContext = nullptr;

}  // namespace

void GuildContextCreateOwn() {
  EDASSERTMSG(!s_guildContext, "GuildContextCreate: the guild context exists");
  s_guildContext = new GuildContext{0, 0, 0};
}

void GuildContextDestroyOwn() {
  delete s_guildContext;
  s_guildContext = nullptr;
}

void GuildContextResetOwn() {
  EDASSERTMSG(s_guildContext, "GuildContextReset: no guild context");
  *s_guildContext = GuildContext{0, 0, 0};
}

GuildContext* GuildContextGet() {
  EDASSERTMSG(s_guildContext, "GuildContextGet: no guild context");
  return s_guildContext;
}
