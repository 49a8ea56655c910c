/*
 * Parses decimal or hexadecimal integer text into a signed 32-bit value, with the prefix rules set
 * by the syntax. Hexadecimal is read as an unsigned pattern of at most 32 bits, then reinterpreted
 * as signed. Decimal takes an optional sign and is range-checked as a 64-bit value.
 */
#include "IntegerText.h"

#include <limits>

namespace {
int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
} // namespace

bool ParseIntegerText(const QString& text, int32_t& value, IntegerSyntax syntax)
{
    const bool panel = syntax == IntegerSyntax::Panel;
    const int n = int(text.size());
    int i = 0;
    while (panel && i < n && text.at(i) == u' ')
        ++i;
    // Empty text, or only blanks in Panel syntax, is rejected.
    if (i == n)
        return false;
    const QChar c = text.at(i);
    int hexStart = -1;
    // The hex branch is chosen before any sign is read, so "$-1" and "-$1" both fail on a
    // non-digit.
    if (c == u'$' || (panel && (c == u'x' || c == u'X')))
        hexStart = i + 1;
    else if (c == u'0' && i + 1 < n && (text.at(i + 1) == u'x' || text.at(i + 1) == u'X'))
        hexStart = i + 2;

    if (hexStart >= 0) {
        if (hexStart == n)
            return false;
        uint64_t v = 0;
        for (int k = hexStart; k < n; ++k) {
            const int d = hexDigitValue(text.at(k));
            if (d < 0)
                return false;
            v = v * 16 + uint64_t(d);
            if (v > 0xFFFFFFFFu)
                return false; // leading zeros are fine, a ninth digit is not
        }
        // Eight hexadecimal digits are the bit pattern of the integer.
        value = v > 0x7FFFFFFFu ? int32_t(int64_t(v) - 0x100000000LL) : int32_t(v);
        return true;
    }

    bool negative = false;
    if (c == u'+' || c == u'-') {
        negative = c == u'-';
        ++i;
    }
    if (i == n)
        return false;
    int64_t v = 0;
    for (int k = i; k < n; ++k) {
        const char16_t u = text.at(k).unicode();
        if (u < u'0' || u > u'9')
            return false;
        v = v * 10 + (u - u'0');
        // The limit is 2147483648 rather than the int32 maximum so that "-2147483648" parses; the
        // check below rejects it unsigned.
        if (v > 0x80000000LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int32_t>::max())
        return false;
    value = int32_t(v);
    return true;
}
