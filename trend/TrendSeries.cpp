/*
 * Points live in fixed blocks of BlockSize (4096) points: an index shifted right by BlockBits
 * picks the block and its low bits pick the slot, so appending never moves stored points. append
 * records whether times stay ascending, and sortByTime restores that order. lowerBound's binary
 * search needs that order, and so do the spans that readingInterval, stats and reduce take from
 * it. noteValueText keeps the most decimals seen, and valueText prints values in them.
 */
#include "TrendSeries.h"

#include <algorithm>
#include <cmath>

TrendSeries::TrendSeries(const QString& units, const QString& label)
    : m_units(units), m_label(label.isEmpty() ? units : label)
{
}

void TrendSeries::append(double time, double value)
{
    // The 4097th point has m_size 4096: 4096 >> 12 gives block 1, which does not exist yet and is
    // allocated below.
    const size_t block = size_t(m_size >> BlockBits);
    if (block == m_blocks.size()) {
        // The block list itself grows by doubling, which moves pointers only.
        m_blocks.push_back(Block(new TrendPoint[BlockSize]));
    }
    // Checked before m_size grows, so last() is still the previous point; the m_size guard keeps
    // last() from reading index -1.
    if (m_size > 0 && time < last().time)
        m_ordered = false;
    // The slot within the block: for example 4100 & 4095 gives slot 4 of block 1.
    m_blocks[block][size_t(m_size & (BlockSize - 1))] = TrendPoint{time, value};
    ++m_size;
}

void TrendSeries::sortByTime()
{
    if (m_ordered)
        return;
    // Blocks are not contiguous, so the points are copied into one vector to sort them; the stable
    // sort keeps points of equal time in the order they were appended.
    std::vector<TrendPoint> points;
    points.reserve(size_t(m_size));
    for (qsizetype i = 0; i < m_size; ++i)
        points.push_back(at(i));
    std::stable_sort(points.begin(), points.end(),
                     [](const TrendPoint& a, const TrendPoint& b) { return a.time < b.time; });
    // Written back into the same blocks; no block is allocated or freed.
    for (qsizetype i = 0; i < m_size; ++i)
        m_blocks[size_t(i >> BlockBits)][size_t(i & (BlockSize - 1))] = points[size_t(i)];
    m_ordered = true;
}

void TrendSeries::noteValueText(QStringView text)
{
    text = text.trimmed();
    // In exponent form such as "1.5e-3", the digits after the point do not give the decimals
    // shown, so such a text is skipped.
    if (text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return;
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // For "23.456", the point is at 2 and the size is 6, which gives 3 decimals; a text without a
    // point gives 0.
    const int decimals = point < 0 ? 0 : int(text.size() - point - 1);
    // The count only ever grows, so one longer reading sets the precision for the whole series.
    m_decimals = std::max(m_decimals, decimals);
}

QString TrendSeries::valueText(double value) const
{
    if (m_decimals < 0)
        return QString::number(value, 'g', 8);
    // With 2 decimals, -0.001 prints as "-0.00", and the sign is dropped below.
    QString text = QString::number(value, 'f', m_decimals);
    // A value rounding to zero has no sign.
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0)
        text.remove(0, 1);
    return text;
}

qsizetype TrendSeries::lowerBound(double time) const
{
    qsizetype lo = 0;
    qsizetype hi = m_size;
    while (lo < hi) {
        const qsizetype mid = lo + (hi - lo) / 2;
        // The search assumes ascending times and ends on the first index whose time is not below
        // the given time.
        if (at(mid).time < time)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

double TrendSeries::readingInterval(double from, double to) const
{
    const qsizetype begin = lowerBound(from);
    qsizetype end = lowerBound(to);
    // Steps past points whose time equals to, so the span includes both of its ends.
    while (end < m_size && at(end).time <= to)
        ++end;
    // Neighbouring pairs in the span: for example 3 points give 2 steps, and a single point gives
    // 0, hence the return of 0.
    const qsizetype steps = end - begin - 1;
    if (steps < 1)
        return 0;
    const qsizetype samples = std::min<qsizetype>(steps, 501);
    std::vector<double> diffs;
    diffs.reserve(size_t(samples));
    for (qsizetype k = 0; k < samples; ++k) {
        // Beyond 501 steps the samples spread evenly: with 1002 steps, sample k starts at step 2k.
        // Since k*steps/samples is below steps, i+1 stays inside the span.
        const qsizetype i = begin + (samples == steps ? k : k * steps / samples);
        diffs.push_back(at(i + 1).time - at(i).time);
    }
    const auto middle = diffs.begin() + std::ptrdiff_t(diffs.size() / 2);
    // nth_element only partly orders the values; with an even count it returns the upper of the
    // two middle values, for example index 2 of 4.
    std::nth_element(diffs.begin(), middle, diffs.end());
    return *middle;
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
        // The first point in the span seeds both min and max.
        if (s.count == 0) {
            s.min = s.max = p.value;
        } else {
            s.min = std::min(s.min, p.value);
            s.max = std::max(s.max, p.value);
        }
        ++s.count;
        const double delta = p.value - mean;
        mean += delta / s.count;
        // Uses the updated mean. For the values 1 and 3, m2 goes 0 then 2, and the mean goes 1
        // then 2, which gives a deviation of sqrt(2/2) = 1.
        m2 += delta * (p.value - mean);
    }
    if (s.count > 0) {
        s.mean = mean;
        // Divides by count, not count - 1, which gives the population deviation; a single point
        // gives 0.
        s.stdDev = std::sqrt(m2 / s.count);
    }
    return s;
}

void TrendSeries::reduce(double from, double to, int columns, QVector<double>& times,
                         QVector<double>& values, double gap) const
{
    times.clear();
    values.clear();
    // Written as !(to > from) so that NaN bounds are rejected as well.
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
    // Only a reserve: at most four points per column plus the edge points and breaks. Breaks can
    // add more, and the vectors then grow.
    times.reserve(int(std::min<qsizetype>(end - begin, qsizetype(columns) * 4 + 4)));
    values.reserve(times.capacity());
    auto take = [&](const TrendPoint& p) {
        times.append(p.time);
        values.append(p.value);
    };

    // For example an hour over 600 columns gives 6 seconds per column.
    const double width = (to - from) / columns;
    qsizetype i = begin;
    while (i < end) {
        // The column of point i; points outside [from, to] form columns of their own.
        const double column = std::floor((at(i).time - from) / width);
        const qsizetype first = i;
        // The gap is tested only where a new column group starts, against the point just before
        // it.
        if (gap > 0 && i > begin && at(i).time - at(i - 1).time > gap) {
            // A gap in the readings: the curve breaks between them.
            times.append((at(i).time + at(i - 1).time) / 2);
            values.append(std::nan(""));
        }
        qsizetype lowest = i;
        qsizetype highest = i;
        ++i;
        // Times are ascending, so the points of one column are consecutive and the group ends at
        // the first point outside it.
        while (i < end && std::floor((at(i).time - from) / width) == column) {
            if (at(i).value < at(lowest).value)
                lowest = i;
            if (at(i).value > at(highest).value)
                highest = i;
            ++i;
        }
        const qsizetype lastOne = i - 1;
        take(at(first));
        // Lowest and highest are put in index order so that the output stays in time order.
        const qsizetype a = std::min(lowest, highest);
        const qsizetype b = std::max(lowest, highest);
        // Repeats are skipped: a column of one point gives just that point, and a first point that
        // is also the lowest gives first, highest, last.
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
    // A block is counted whole even when it is only partly filled (4096 × 16 = 65536 bytes),
    // together with the capacity of the block pointer vector.
    return m_blocks.size() * size_t(BlockSize) * sizeof(TrendPoint) +
           m_blocks.capacity() * sizeof(Block);
}
