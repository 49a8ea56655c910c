#include "TrendSeries.h"

#include <algorithm>
#include <cmath>

TrendSeries::TrendSeries(const QString& units, const QString& label)
    : m_units(units), m_label(label.isEmpty() ? units : label)
{
}

void TrendSeries::append(double time, double value)
{
    const size_t block = size_t(m_size >> BlockBits);
    if (block == m_blocks.size()) {
        // The block list itself grows by doubling, which moves pointers only.
        m_blocks.push_back(Block(new TrendPoint[BlockSize]));
    }
    if (m_size > 0 && time < last().time)
        m_ordered = false;
    m_blocks[block][size_t(m_size & (BlockSize - 1))] = TrendPoint{time, value};
    ++m_size;
}

void TrendSeries::sortByTime()
{
    if (m_ordered)
        return;
    std::vector<TrendPoint> points;
    points.reserve(size_t(m_size));
    for (qsizetype i = 0; i < m_size; ++i)
        points.push_back(at(i));
    std::stable_sort(points.begin(), points.end(),
                     [](const TrendPoint& a, const TrendPoint& b) { return a.time < b.time; });
    for (qsizetype i = 0; i < m_size; ++i)
        m_blocks[size_t(i >> BlockBits)][size_t(i & (BlockSize - 1))] = points[size_t(i)];
    m_ordered = true;
}

qsizetype TrendSeries::lowerBound(double time) const
{
    qsizetype lo = 0;
    qsizetype hi = m_size;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        if (at(mid).time < time)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

TrendStats TrendSeries::stats(double from, double to) const
{
    TrendStats s;
    // Welford's running mean and squares: no cancellation for values far from zero.
    double mean = 0;
    double m2 = 0;
    for (qsizetype i = lowerBound(from); i < m_size; ++i) {
        const TrendPoint& p = at(i);
        if (p.time > to)
            break;
        if (s.count == 0) {
            s.min = s.max = p.value;
        } else {
            s.min = std::min(s.min, p.value);
            s.max = std::max(s.max, p.value);
        }
        ++s.count;
        const double delta = p.value - mean;
        mean += delta / s.count;
        m2 += delta * (p.value - mean);
    }
    if (s.count > 0) {
        s.mean = mean;
        s.stdDev = std::sqrt(m2 / s.count);
    }
    return s;
}

void TrendSeries::reduce(double from, double to, int columns, QVector<double>& times,
                         QVector<double>& values) const
{
    times.clear();
    values.clear();
    if (m_size == 0 || columns < 1 || !(to > from))
        return;
    qsizetype begin = lowerBound(from);
    qsizetype end = lowerBound(to);
    while (end < m_size && at(end).time <= to)
        ++end;
    // One point beyond each edge, so the curve runs to the border.
    if (begin > 0)
        --begin;
    if (end < m_size)
        ++end;
    times.reserve(int(std::min<qsizetype>(end - begin, qsizetype(columns) * 4 + 4)));
    values.reserve(times.capacity());
    auto take = [&](const TrendPoint& p) {
        times.append(p.time);
        values.append(p.value);
    };

    const double width = (to - from) / columns;
    qsizetype i = begin;
    while (i < end) {
        // The column of point i; points outside [from, to] form columns of their own.
        const double column = std::floor((at(i).time - from) / width);
        const qsizetype first = i;
        qsizetype lowest = i;
        qsizetype highest = i;
        ++i;
        while (i < end && std::floor((at(i).time - from) / width) == column) {
            if (at(i).value < at(lowest).value)
                lowest = i;
            if (at(i).value > at(highest).value)
                highest = i;
            ++i;
        }
        const qsizetype lastOne = i - 1;
        take(at(first));
        const qsizetype a = std::min(lowest, highest);
        const qsizetype b = std::max(lowest, highest);
        if (a != first)
            take(at(a));
        if (b != a && b != first)
            take(at(b));
        if (lastOne != b && lastOne != first)
            take(at(lastOne));
    }
}

size_t TrendSeries::memoryBytes() const
{
    return m_blocks.size() * size_t(BlockSize) * sizeof(TrendPoint) +
           m_blocks.capacity() * sizeof(Block);
}
