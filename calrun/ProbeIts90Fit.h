// Calibration run: the fit of a standard thermometer under test by an
// ITS-90 sub-range's deviation function. W is the probe's ohms over its Rtpw:
// as entered, else from the recorded point nearest the triple point of water
// (within 0.05 K of it), which then gives Rtpw and not a coefficient.
#pragma once

#include "CalibrationBudget.h"

#include <vector>

namespace ProbeIts90 {

// Fills Results' ITS-90 fit, Rtpw and its source, point fits and fit lines
// (fitted false with fitError in words when there is no Rtpw or no fit).
void fit(RunResults& results);
// The point giving Rtpw (-1: Rtpw entered, or no such point).
int waterPoint(const RunResults& results);
// The points given to the fit (those it may use, the water point left out)
// as reference temperature and W.
std::vector<Its90::Point> points(const RunResults& results);

} // namespace ProbeIts90
