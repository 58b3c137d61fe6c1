// The windows seam's slots of the party windows, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Game/Windows/Party/ScoreChartApi.h"

namespace {

// Connects the party window procedures to their slots while static objects are initialised, before
// any window needs them: the constant exists so that its initialiser makes the call, and the comma
// expression then yields true. Designated initialisers must keep the order in which the structure
// declares its members.
const bool s_ptWinPartyFilled = (GmWindowsFill({.PtBattleGuideProc = PtBattleGuideProcOwn,
                                                 .PartyMinionsProc = PtMinionRosterProc,
                                                 .PartySearchProc = PartySearchDispatch,
                                                 .ScoreChartProc = ScoreChartProcOwn,
                                                 .ObservedPartiesHudProc = PtObservedPartiesHudProc,
                                                 .PtPartyProc = PtFrameProc,
                                                 .PtRedirectProc = PtRedirectProcOwn,
                                                 .ScoreSummaryProc = ScoreSummaryProcOwn,
                                                 .ScoreBoxProc = ScoreBoxProcOwn}),
                                  true);

}  // namespace
