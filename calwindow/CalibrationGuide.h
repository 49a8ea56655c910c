// Calibration window: what a run waits for, in words, from the state of the
// run: the bath to reach the current set point, the readings to settle, the
// pairs of a recording, the next point after one was recorded.
#pragma once

#include "Stability.h"

#include <QString>

namespace CalGuide {

struct State {
    bool running = false;
    bool paused = false;
    bool recording = false;
    int recordedPairs = 0; // pairs of the recording so far
    int pairs = 10;        // pairs a point
    bool hasPoint = false; // a current point is chosen
    double setPoint = 0.0;
    bool pointRecorded = false;    // the current point has a recording
    double referenceCelsius = 0.0; // NaN before the first pair
    double nearLimit = 1.0;        // Celsius
    double windowSpan = 0.0;       // seconds of readings in the stability window
    double windowSeconds = 300.0;
    bool windowFull = false;
    Cvd::StabilityFigures reference; // Celsius
    Cvd::StabilityFigures probe;     // Celsius on the nominal curve
    double sdLimitMk = 10.0;
    double driftLimitMk = 10.0; // mK a minute
    bool stable = false;        // both channels within the limits over a full window
    int stableSeconds = 0;
    bool recordWhenStable = false;
    // The set point of the point recorded last in this run, when the current
    // point is another one; NaN when there is none.
    double lastRecorded = 0.0;
    // The point recorded last failed its checks (kept marked, not fitted).
    bool lastMarked = false;
    bool allRecorded = false;
};

// The reference is within the limit of the current set point.
bool nearSetPoint(const State& s);
// Stable and near the set point: the only state the green lamp shows.
bool readyToRecord(const State& s);
// "Set the bath to 200 °C: the reference reads 100.003 °C", "Waiting for
// stability: sd 3.1 of 10 mK, drift 12.0 of 10 mK/min", "Recording 4 of 10",
// "Point 100 °C recorded; next 200 °C. ..." and the like.
QString text(const State& s);

} // namespace CalGuide
