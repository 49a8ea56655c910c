// Simulated instrument: a stirred bath both probes sit in. Its temperature
// follows the set point with a first-order lag; the set point changes on a
// plan (Celsius at seconds since start) or when told.
#pragma once

#include <QPair>
#include <QString>
#include <QVector>

class SimBath {
public:
    // Set points as (seconds since start, Celsius), in any order.
    using Plan = QVector<QPair<double, double>>;

    SimBath() = default;
    SimBath(double tauSeconds, const Plan& plan);

    // Parses "0@0,100@120,200@240" (Celsius at seconds). False on any fault.
    static bool parsePlan(const QString& text, Plan* plan);

    double tau() const { return m_tau; }
    // What a set point told now does to the plan's later steps.
    enum class LaterSteps { Keep, Drop };
    // From Seconds on, the set point is Celsius; later plan steps still apply
    // unless dropped.
    void setSetPoint(double seconds, double celsius, LaterSteps later = LaterSteps::Keep);
    // From Seconds on, the bath also rises steadily by CelsiusPerMinute (a
    // drift on top of the set points; 0 ends it, keeping what it added).
    void setRamp(double seconds, double celsiusPerMinute);
    // The set point and the bath's temperature at Seconds. The bath starts at
    // its first set point (20 C when there is none).
    double setPoint(double seconds) const;
    double temperature(double seconds) const;

private:
    // The temperature the set points alone give.
    double lagged(double seconds) const;

    double m_tau = 60.0;
    Plan m_steps{{0.0, 20.0}}; // sorted by time
    double m_rampFrom = 0.0;   // seconds
    double m_rampRate = 0.0;   // Celsius a second
    double m_rampBefore = 0.0; // Celsius added by earlier ramps
};
