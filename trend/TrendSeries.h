// Trend: one series of measured values in one units, its statistics and its
// reduction to a few points per pixel column for drawing.
// A point is 16 bytes (time and value as doubles), kept in fixed blocks so
// that appending never moves what is already stored.
#pragma once

#include <QString>
#include <QStringView>
#include <QVector>
#include <memory>
#include <vector>

struct TrendPoint {
    double time;  // seconds since the epoch (UTC); shown as local time
    double value; // the measured value
};

struct TrendStats {
    int count = 0; // points in the span
    double min = 0;
    double max = 0;
    double mean = 0;
    double stdDev = 0; // population standard deviation
};

class TrendSeries {
public:
    // Label: the units in force, or the name of the file the points come from.
    explicit TrendSeries(const QString& units = QString(), const QString& label = QString());

    QString units() const { return m_units; }
    QString label() const { return m_label; }
    // The instrument's input ('A' or 'B') the values were read on, when a
    // calibration run switched it; null for the readings of the input in force.
    QChar input() const { return m_input; }
    void setInput(QChar input) { m_input = input; }

    // Appends one point. Spans and statistics need the times in order: see
    // isOrdered() and sortByTime().
    void append(double time, double value);
    // True while no point is earlier than the one before it.
    bool isOrdered() const { return m_ordered; }
    // Puts the points in time order (points of equal time keep their order).
    void sortByTime();
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const TrendPoint& at(qsizetype i) const
    {
        return m_blocks[size_t(i >> BlockBits)][size_t(i & (BlockSize - 1))];
    }
    const TrendPoint& last() const { return at(m_size - 1); }

    // The number of decimals the readings are written with: the most seen in a
    // value text such as "23.456" (3); -1 until a plain decimal text was seen
    // (values in exponent form do not count).
    int decimals() const { return m_decimals; }
    void noteValueText(QStringView text);
    // A value in the readings' own number of decimals (up to 8 significant
    // digits while that number is unknown), full stop as decimal point.
    QString valueText(double value) const;

    // Values that were no numbers (counted, not plotted).
    int nonNumeric() const { return m_nonNumeric; }
    void countNonNumeric() { ++m_nonNumeric; }

    // Index of the first point at or after time (size() when none).
    qsizetype lowerBound(double time) const;
    // The usual time between two readings in [from, to]: the median of the
    // steps between neighbouring points, from at most 501 samples across the
    // span; 0 with fewer than two points.
    double readingInterval(double from, double to) const;
    // Statistics of the points whose time lies in [from, to].
    TrendStats stats(double from, double to) const;
    // The points in [from, to] reduced for drawing in columns pixel columns:
    // in each column its first, lowest, highest and last point, in time order
    // and without repeats, so that every extreme stays visible. One point
    // either side of the span is added so the curve reaches the edges. Where
    // two neighbouring points lie more than gap seconds apart (gap > 0) a
    // point with a NaN value goes between them, so the curve breaks there.
    void reduce(double from, double to, int columns, QVector<double>& times,
                QVector<double>& values, double gap = 0) const;

    // Bytes held for the points (blocks allocated).
    size_t memoryBytes() const;

    static constexpr int BlockBits = 12;
    static constexpr qsizetype BlockSize = qsizetype(1) << BlockBits;

private:
    using Block = std::unique_ptr<TrendPoint[]>;
    std::vector<Block> m_blocks;
    qsizetype m_size = 0;
    bool m_ordered = true;
    int m_nonNumeric = 0;
    int m_decimals = -1;
    QString m_units;
    QString m_label;
    QChar m_input;
};
