// The check's report, for a player at an 80x25 console first: one verdict
// line, the machines by their addresses, and the fixes, all in lines shorter
// than the window; then the details for whoever helps, exact and at any
// length; and last what the exit code means, which a console window that
// has scrolled to its end still shows. The findings' own words come from
// their families (findings/); this is where each goes. It returns the
// outcome that its last line tells.
#pragma once

#include <ostream>

#include "check/outcome.h"
#include "check/state.h"

namespace host {

Check_Outcome write_report(const Check_State& state, long long duration_ms, std::ostream& out);

}  // namespace host
