// The windows seam's slots of the guild windows and the UI shell's slot of
// the guild context, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Guild/GuildApi.h"
#include "Ui/UiNeighbourApi.h"

namespace {

const bool s_guildWinFilled = (GmWindowsFill({.GuildProc = GuildWindowProc,
                                              .GuildContextDestroy = GuildContextDestroyOwn,
                                              .GuildContextReset = GuildContextResetOwn}),
                               UiNeighbourFill({.guildContextCreate = GuildContextCreateOwn}), true);

}  // namespace
