// The windows seam's slots of the party windows, filled at start-up.
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Party/PtPartyApi.h"

namespace {

const bool s_ptWinPartyFilled = (GmWindowsFill({.PartyMinionsProc = PtMinionRosterProc,
                                                .PartySearchProc = PartySearchDispatch,
                                                .ObservedPartiesHudProc = PtObservedPartiesHudProc,
                                                .PtPartyProc = PtFrameProc,
                                                .PtRedirectProc = PtRedirectProcOwn,
                                                .ScoreSummaryProc = ScoreSummaryProcOwn,
                                                .ScoreBoxProc = ScoreBoxProcOwn}),
                                 true);

}  // namespace
