// Number syntaxes, fixed renderings, tokens, lines and file-name stamps, all
// under a German locale (decimal comma) to show that none of them follows it.
#include "ClockDoubles.h"
#include "Errors.h"
#include "TextUtils.h"

#include <QBuffer>
#include <QLocale>
#include <QTemporaryFile>
#include <QtTest>

#include <clocale>
#include <cmath>
#include <limits>

namespace {

// Infinity, signed as needed, is what ParseReal is expected to return for text that is in the
// syntax but overflows a double, and for a digit run too long for one.
const double kInf = std::numeric_limits<double>::infinity();

// Gives its data, then fails every further read, as a disk does on an I/O error.
class FailingDevice : public QIODevice {
public:
    // Keeps the bytes it hands out before failing. The caller still has to open() the device
    // before ReadLine can read from it.
    explicit FailingDevice(const QByteArray& before) : m_before(before) {}

protected:
    // Hands out the stored bytes in order. After that, each call fails. It never signals a plain
    // end of data.
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Once all stored bytes are gone, it returns -1. For a QIODevice that means a read error,
        // not end of data, so a reader meets the failure in the middle of a line.
        if (m_pos >= m_before.size())
            return -1;
        // Copies no more than what is left. With "ok\npart" (seven bytes) and a larger maxSize,
        // one call hands over all seven, and the next call fails.
        const qint64 n = qMin(maxSize, qint64(m_before.size() - m_pos));
        memcpy(data, m_before.constData() + m_pos, size_t(n));
        m_pos += int(n);
        return n;
    }
    // Every write is refused, so the device only makes sense opened ReadOnly.
    qint64 writeData(const char*, qint64) override { return -1; }
    // Sequential means no random access, like a pipe. A reader cannot seek back over bytes it has
    // already taken.
    bool isSequential() const override { return true; }

private:
    // The data handed out before the failure.
    QByteArray m_before;
    // How many bytes of m_before have been handed out so far.
    int m_pos = 0;
};

// Calls ReadLine exactly count times and collects each result. The caller decides how many lines
// to take. Any further calls are left to the test.
QStringList readAllLines(QIODevice& device, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << ReadLine(device);
    return lines;
}

} // namespace

// For each slot ending in _data, QtTest runs the slot of the same name without the suffix once per
// row.
class TestTextUtils : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any test, so every test below sees the pinned locales.
    void initTestCase();

    void realSyntax_data();
    void realSyntax();
    void numberCheckFollowsTheConversion_data();
    void numberCheckFollowsTheConversion();
    void normalizeNumber_data();
    void normalizeNumber();
    void formatFixed_data();
    void formatFixed();
    void formatFixedReadsBack();

    void extractToken_data();
    void extractToken();

    void integerSyntax_data();
    void integerSyntax();
    void isIntInRangeBounds_data();
    void isIntInRangeBounds();
    void strToIntMessage();
    void strictReplyNumbers_data();
    void strictReplyNumbers();
    void fileNumbers_data();
    void fileNumbers();

    void twoDigits_data();
    void twoDigits();

    void readLine_data();
    void readLine();
    void readLineLeavesTheRestUnread();
    void readLineReportsErrors();
    void readLineRefusesDataThatIsNoText_data();
    void readLineRefusesDataThatIsNoText();

    void timeStampName_data();
    void timeStampName();
};

void TestTextUtils::initTestCase()
{
    // Sets the Qt default locale to German. The comparison confirms that QLocale-based conversion
    // would now expect a decimal comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    // Names of installed C locales differ between systems, so several spellings are tried. The
    // first one accepted stays in effect for the whole run and affects C conversions such as
    // strtod and printf.
    const char* pinned = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if ((pinned = std::setlocale(LC_ALL, name)))
            break;
    }
    if (pinned)
        QCOMPARE(std::localeconv()->decimal_point, ",");
    else
        qWarning("No de_DE C locale on this machine: only the Qt default locale is pinned");
}

// isNumber is IsNumber with its default real type. value is what ParseReal returns, also for text
// that is no number.
void TestTextUtils::realSyntax_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");

    // In the syntax.
    QTest::newRow("integer") << "7" << true << 7.0;
    QTest::newRow("leading blanks") << "   7" << true << 7.0;
    QTest::newRow("fraction") << "1.5" << true << 1.5;
    QTest::newRow("negative exponent form") << "-2.5e1" << true << -25.0;
    QTest::newRow("plus, capital E, signed exponent") << "+1.5E+2" << true << 150.0;
    QTest::newRow("negative exponent") << " -0.125e-1" << true << -0.0125;
    QTest::newRow("no integer digits") << "-.5" << true << -0.5;
    QTest::newRow("no fraction digits") << "5." << true << 5.0;
    // The syntax accepts a lone full stop, and an exponent with no mantissa digits. Each reads as
    // zero.
    QTest::newRow("full stop alone") << "." << true << 0.0;
    QTest::newRow("exponent alone") << "E5" << true << 0.0;
    // The forty zeros after the point count in the scale: 1e-41 times 1e41 gives exactly 1.
    QTest::newRow("long mantissa")
        << "0.00000000000000000000000000000000000000001e41" << true << 1.0;
    // 1e-400 is below the smallest subnormal double. It becomes zero but, unlike overflow, still
    // counts as a number.
    QTest::newRow("underflow") << "1e-400" << true << 0.0;
    // 1e-7 scaled by 1e-320 is 1e-327, also below the subnormal range, so it is zero and still a
    // number.
    QTest::newRow("underflow despite exponent") << "0.0000001e-320" << true << 0.0;

    // In the syntax, but no finite double: no number to any check.
    QTest::newRow("overflow") << "1e400" << false << kInf;
    QTest::newRow("negative overflow") << "-1e400" << false << -kInf;
    // 1000e306 is 1e309. That exceeds the largest double, about 1.8e308, although the exponent
    // alone would not.
    QTest::newRow("overflow from mantissa") << "1000e306" << false << kInf;
    QTest::newRow("huge exponent") << "1e99999999999999999999" << false << kInf;

    // Outside it: the digits met before the offending character, as one number.
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("blank") << " " << false << 0.0;
    QTest::newRow("sign alone") << "-" << false << 0.0;
    QTest::newRow("trailing blank") << "7 " << false << 7.0;
    // Digits 1 and 5 are met before the trailing blank. The full stop is skipped, so the value is
    // 15.
    QTest::newRow("trailing blank after fraction") << "1.5 " << false << 15.0;
    QTest::newRow("letter after fraction") << "12.5x" << false << 125.0;
    // The minus sign is not kept, only the digit 3.
    QTest::newRow("sign ignored") << "-3x" << false << 3.0;
    QTest::newRow("letter only") << "x" << false << 0.0;
    QTest::newRow("exponent without digits") << "1e" << false << 1.0;
    QTest::newRow("exponent sign without digits") << "1e+" << false << 1.0;
    // The exponent's digit 5 joins the 1, giving 15.
    QTest::newRow("exponent digits count too") << "1e5x" << false << 15.0;
    // The comma is the offending character, so only the 1 before it counts.
    QTest::newRow("decimal comma") << "1,5" << false << 1.0;
    // Reading stops at the second full stop. The digits 1 and 2 give 12.
    QTest::newRow("second full stop") << "1.2.3" << false << 12.0;
    // The second sign comes before any digit, so the value is 0.
    QTest::newRow("two signs") << "+-5" << false << 0.0;
    QTest::newRow("tab is no blank") << "\t5" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0661") << false << 0.0;
    // 400 nines is a value past the largest double, so the digit run yields infinity.
    QTest::newRow("digit run beyond a double") << QString(400, u'9') + "x" << false << kInf;
    QTest::newRow("digit run beyond an int64")
        << "12345678901234567890123x" << false << 12345678901234567890123.0;
}

// Each row is checked both ways. QCOMPARE on doubles allows a small relative difference and
// matches infinities of the same sign.
void TestTextUtils::realSyntax()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, value);
    QCOMPARE(IsNumber(text), isNumber);
    QCOMPARE(ParseReal(text), value);
}

// A table cell becomes a 32-bit float: a value that is finite only as a
// double is no number there.
void TestTextUtils::numberCheckFollowsTheConversion_data()
{
    // The same text is judged as a double and as a 32-bit float. The rows bound the point where
    // float conversion stops being finite.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asDouble");
    QTest::addColumn<bool>("asFloat");
    QTest::newRow("largest float") << "3.4028235e38" << true << true;
    QTest::newRow("rounds down to the largest float") << "-3.40282356e38" << true << true;
    QTest::newRow("rounds up beyond it") << "3.4028236e38" << true << false;
    QTest::newRow("beyond float") << "1e39" << true << false;
    // -1e-50 is below the smallest float and becomes zero. Like underflow in doubles, it still
    // counts as a number.
    QTest::newRow("below float, zero") << "-1e-50" << true << true;
    QTest::newRow("beyond double") << "-1e400" << false << false;
    QTest::newRow("outside the syntax") << "1e39x" << false << false;
}

void TestTextUtils::numberCheckFollowsTheConversion()
{
    QFETCH(QString, text);
    QFETCH(bool, asDouble);
    QFETCH(bool, asFloat);
    // RealType picks the target of the conversion. Only the float column decides whether a table
    // cell is accepted.
    QCOMPARE(IsNumber(text, RealType::Double), asDouble);
    QCOMPARE(IsNumber(text, RealType::Float), asFloat);
}

// The expected texts show a field nine characters wide with three decimals, filled after the value
// passes through a float. For example, "1.5" becomes four blanks and "1.500".
void TestTextUtils::normalizeNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "1.5"
                           << "    1.500";
    QTest::newRow("not a number") << "abc"
                                  << "    0.000";
    // ParseReal reads 125 from this text. NormalizeNumber instead gives zero for any text outside
    // the syntax.
    QTest::newRow("outside the syntax is 0, not its digits") << "12.5x"
                                                             << "    0.000";
    QTest::newRow("trailing blank") << "7 "
                                    << "    0.000";
    // -0.0004 rounds to zero at three decimals and shows no minus sign.
    QTest::newRow("negative rounding to zero") << "-0.0004"
                                               << "    0.000";
    QTest::newRow("negative, far below a unit") << "-4.183E-12"
                                                << "    0.000";
    // Floats between 65536 and 131072 are 2^-7 = 0.0078125 apart. 100000.123 therefore lands on
    // 100000.125, and the ten characters widen the nine-character field.
    QTest::newRow("float step near 1e5") << "100000.123"
                                         << "100000.125";
    // Between 2^20 and 2^21 the float step is 0.125, so 1234567.891 lands on 1234567.875.
    QTest::newRow("float step near 1e6") << "1234567.891"
                                         << "1234567.875";
    // The float of 0.0005 lies just above the half, that of 2.0005 just below.
    QTest::newRow("float above half") << "0.0005"
                                      << "    0.001";
    QTest::newRow("float below half") << "2.0005"
                                      << "    2.000";
    QTest::newRow("exponent form") << "-2.5e1"
                                   << "  -25.000";
    // Near 3.4e38 the value is written in exponent form, which still fits nine characters.
    QTest::newRow("largest float") << "3.4028235e38"
                                   << "3.403E+38";
    QTest::newRow("rounds down to the largest float") << "3.40282356e38"
                                                      << "3.403E+38";
    // No finite float: the text stays as it is, for the send's check to refuse.
    QTest::newRow("beyond float") << "1e39"
                                  << "1e39";
    // Text that is no finite float comes back unchanged, leading blank included.
    QTest::newRow("beyond float, negative") << " -1e39"
                                            << " -1e39";
    QTest::newRow("beyond double") << "1e400"
                                   << "1e400";
    // 1e-50 turns into the float zero, which is finite, so it is normalised rather than returned
    // as typed.
    QTest::newRow("below float") << "1e-50"
                                 << "    0.000";
}

void TestTextUtils::normalizeNumber()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(NormalizeNumber(text), expected);
}

// The expected strings are right-aligned in a field ten characters wide, which grows when the
// number needs more room.
void TestTextUtils::formatFixed_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    QTest::newRow("coefficient") << 3.9083 << 6 << "  3.908300";
    QTest::newRow("negative") << -12.5 << 3 << "   -12.500";
    QTest::newRow("wider than the field") << 12345678.5 << 3 << "12345678.500";
    // 1.0625 is exact in binary, so this is a true tie at three decimals. It rounds away from
    // zero, in both signs.
    QTest::newRow("exact binary half") << 1.0625 << 3 << "     1.063";
    QTest::newRow("exact binary half, negative") << -1.0625 << 3 << "    -1.063";
    // Stored just below the half, but written as one: rounds up.
    QTest::newRow("decimal half 2.675") << 2.675 << 2 << "      2.68";
    QTest::newRow("decimal half 1.0005") << 1.0005 << 3 << "     1.001";
    QTest::newRow("decimal half -1.0005") << -1.0005 << 3 << "    -1.001";
    QTest::newRow("below half") << 0.00049 << 3 << "     0.000";
    QTest::newRow("first digit is the half") << 0.0005 << 3 << "     0.001";
    QTest::newRow("negative to zero") << -0.0004 << 3 << "     0.000";
    // With no decimals the full stop still ends the number. -0.4 rounds to 0 and loses its sign.
    QTest::newRow("negative to zero, no decimals") << -0.4 << 0 << "        0.";
    QTest::newRow("negative just past zero") << -0.0005 << 3 << "    -0.001";
    // Negative zero is written without a minus sign.
    QTest::newRow("negative zero") << -0.0 << 3 << "     0.000";
    QTest::newRow("zero") << 0.0 << 6 << "  0.000000";
    // The smallest subnormal double rounds to zero.
    QTest::newRow("tiny") << 5e-324 << 3 << "     0.000";
    // 999.9996 carries into a fourth integer digit, giving 1000.000, which still fits the
    // ten-character field.
    QTest::newRow("carry into a new digit") << 999.9996 << 3 << "  1000.000";
    QTest::newRow("carry inside") << 9.9995 << 3 << "    10.000";
    QTest::newRow("no decimals keeps the point") << 0.5 << 0 << "        1.";
    // A negative decimal count is treated as zero decimals.
    QTest::newRow("negative decimals as none") << 123.456 << -1 << "      123.";
    QTest::newRow("more decimals than digits") << 0.1 << 20 << "0.10000000000000000000";
    // 1e20 is still written in full: 21 digits plus ".000" makes 25 characters.
    QTest::newRow("large, no exponent") << 1e20 << 3 << "100000000000000000000.000";
    QTest::newRow("just below 1e36") << 9.99e35 << 0 << "999000000000000000000000000000000000.";
    // From 1e36 up, the exponent form is used. The mantissa takes the given count of decimals, and
    // the result is still padded to ten characters.
    QTest::newRow("1e36") << 1e36 << 3 << " 1.000E+36";
    QTest::newRow("huge") << 1.5e40 << 3 << " 1.500E+40";
    // The mantissa 2.25, written with one decimal, shows as 2.3.
    QTest::newRow("huge negative") << -2.25e300 << 1 << " -2.3E+300";
    // The mantissa 9.9996 rounds to 10.000, so the exponent steps from 40 to 41 and the mantissa
    // becomes 1.000.
    QTest::newRow("huge with carry") << 9.9996e40 << 3 << " 1.000E+41";
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << 6 << "1.797693E+308";
    // Values that are not finite are written as INF, -INF and NAN, right-aligned in the field.
    QTest::newRow("infinity") << kInf << 3 << "       INF";
    QTest::newRow("negative infinity") << -kInf << 3 << "      -INF";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 3 << "       NAN";
}

void TestTextUtils::formatFixed()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(FormatFixed(value, decimals), expected);
}

// What FormatFixed writes, ParseReal reads back, also in exponent form.
void TestTextUtils::formatFixedReadsBack()
{
    // The values include small coefficients and magnitudes past 1e36. The latter come out in
    // exponent form.
    const double values[] = {0.0,       1.0625,     -273.15, 3.9083e-3,
                             -5.775e-7, 12345678.5, 2.5e37,  -1.25e200};
    for (double v : values) {
        const QString text = FormatFixed(v, 6);
        QVERIFY2(IsNumber(text), qPrintable(text));
        const double back = ParseReal(text);
        // With six decimals the tolerance is half a unit in the last place. Example: -5.775e-7
        // prints as -0.000001 and reads back 4.225e-7 away, within 5e-7. For large values the
        // relative bound covers the digits the exponent form drops.
        const double tolerance = std::max(5e-7, std::fabs(v) * 5e-7);
        QVERIFY2(std::fabs(back - v) <= tolerance, qPrintable(text));
    }
}

// n counts tokens from 1. A run of separators counts as one, and leading or trailing separators
// add no empty token, so ",,a,,b," yields "b" as the second token.
void TestTextUtils::extractToken_data()
{
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");

    const QChar blank(u' ');
    QTest::newRow("first of two") << blank << "  1.5   2.5  " << 1 << "1.5";
    QTest::newRow("second of two") << blank << "  1.5   2.5  " << 2 << "2.5";
    QTest::newRow("third of two") << blank << "  1.5   2.5  " << 3 << "";
    QTest::newRow("single") << blank << "abc" << 1 << "abc";
    QTest::newRow("past single") << blank << "abc" << 2 << "";
    QTest::newRow("blanks only") << blank << "    " << 1 << "";
    QTest::newRow("empty") << blank << "" << 1 << "";
    // A token number of zero or below selects nothing and gives an empty result.
    QTest::newRow("n zero") << blank << "a b" << 0 << "";
    QTest::newRow("n negative") << blank << "a b" << -1 << "";
    // Only the chosen separator splits. Commas and tabs are ordinary token text when the separator
    // is a blank.
    QTest::newRow("other characters are token text") << blank << "0,1\t2 3" << 1 << "0,1\t2";
    QTest::newRow("comma separator") << QChar(u',') << ",,a,,b," << 2 << "b";
}

void TestTextUtils::extractToken()
{
    QFETCH(QChar, separator);
    QFETCH(QString, text);
    QFETCH(int, n);
    QFETCH(QString, expected);
    QCOMPARE(ExtractToken(separator, text, n), expected);
}

// Hexadecimal takes the prefixes $, x, X, 0x and 0X and is read as a 32-bit pattern. Decimal text,
// by contrast, must lie within the int32 range.
void TestTextUtils::integerSyntax_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    QTest::newRow("decimal") << "42" << true << 42;
    QTest::newRow("leading blanks") << "  42" << true << 42;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("minus") << "-7" << true << -7;
    QTest::newRow("zero") << "0" << true << 0;
    // Leading zeros do not count against any length limit.
    QTest::newRow("leading zeros") << "0000000000000000000000007" << true << 7;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("$ hex") << "$FF" << true << 255;
    QTest::newRow("x hex, lower digits") << "xff" << true << 255;
    QTest::newRow("X hex") << "X1f" << true << 31;
    QTest::newRow("0x hex") << "0x1F" << true << 31;
    QTest::newRow("0X hex after blanks") << " 0X1f" << true << 31;
    QTest::newRow("hex zero") << "0x0" << true << 0;
    QTest::newRow("hex largest") << "$7FFFFFFF" << true << 2147483647;
    // $80000000 sets only the sign bit and gives INT_MIN. The same magnitude in decimal,
    // 2147483648, is refused.
    QTest::newRow("hex sign bit") << "$80000000" << true << int(-2147483647 - 1);
    QTest::newRow("hex all ones") << "$FFFFFFFF" << true << -1;
    // Nine hex digits are accepted here because they are leading zeros. $100000000, which needs 33
    // bits, is refused.
    QTest::newRow("hex leading zeros") << "$000000001" << true << 1;

    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks") << "   " << false << 0;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("trailing blank") << "42 " << false << 0;
    QTest::newRow("blank after sign") << "- 1" << false << 0;
    QTest::newRow("tab") << "\t1" << false << 0;
    QTest::newRow("above largest") << "2147483648" << false << 0;
    QTest::newRow("below smallest") << "-2147483649" << false << 0;
    // A digit run past the int range is refused, never wrapped around.
    QTest::newRow("long digit run") << "123456789012345678901234567890" << false << 0;
    QTest::newRow("fraction") << "1.0" << false << 0;
    QTest::newRow("exponent") << "1e3" << false << 0;
    QTest::newRow("hex nine digits") << "$100000000" << false << 0;
    QTest::newRow("hex prefix alone") << "$" << false << 0;
    QTest::newRow("0x alone") << "0x" << false << 0;
    QTest::newRow("x alone") << "x" << false << 0;
    // A sign cannot be combined with a hex prefix, before it or after it.
    QTest::newRow("sign before hex") << "-$1" << false << 0;
    QTest::newRow("plus before hex") << "+0x1" << false << 0;
    QTest::newRow("sign after hex prefix") << "$-1" << false << 0;
    QTest::newRow("not a hex digit") << "$1G" << false << 0;
    QTest::newRow("decimal with letter") << "12a" << false << 0;
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("\u0661") << false << 0;
}

// The same syntax drives IsIntInRange over the full range and StrToInt.
void TestTextUtils::integerSyntax()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    // With the bounds at the full int32 range, only syntax and overflow decide validity.
    QCOMPARE(IsIntInRange(text, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max()),
             valid);
    // Valid text converts to the expected value. Invalid text must make StrToInt throw
    // ConversionError rather than return a default.
    if (valid)
        QCOMPARE(StrToInt(text), value);
    else
        QVERIFY_THROWS_EXCEPTION(ConversionError, StrToInt(text));
}

void TestTextUtils::isIntInRangeBounds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    QTest::addColumn<bool>("expected");

    // Both bounds are inclusive.
    QTest::newRow("upper bound") << "9999" << 0 << 9999 << true;
    QTest::newRow("above") << "10000" << 0 << 9999 << false;
    QTest::newRow("lower bound") << "0" << 0 << 9999 << true;
    QTest::newRow("below") << "-1" << 0 << 9999 << false;
    QTest::newRow("hex inside") << "$FF" << 0 << 9999 << true;
    // All ones is converted to -1 before the bounds are checked, so it fails 0..9999 but matches
    // -1..-1.
    QTest::newRow("all ones is -1, below 0") << "$FFFFFFFF" << 0 << 9999 << false;
    QTest::newRow("all ones is -1") << "$FFFFFFFF" << -1 << -1 << true;
    // When lo is above hi, no value is in range.
    QTest::newRow("empty range") << "5" << 6 << 4 << false;
}

void TestTextUtils::isIntInRangeBounds()
{
    QFETCH(QString, text);
    QFETCH(int, lo);
    QFETCH(int, hi);
    QFETCH(bool, expected);
    QCOMPARE(IsIntInRange(text, lo, hi), expected);
}

// The message quotes the text exactly as given. The "%1" inside it comes back unchanged.
void TestTextUtils::strToIntMessage()
{
    try {
        StrToInt(QStringLiteral("12a %1"));
        QFAIL("no ConversionError");
    } catch (const ConversionError& e) {
        QCOMPARE(e.text(), QStringLiteral("'12a %1' is not a valid integer value"));
    }
}

// A reply field read strictly is a number or an error, never the digits
// ParseReal finds in it; read as the window shows it, it keeps that rule.
void TestTextUtils::strictReplyNumbers_data()
{
    // Shown reads as ParseReal does: "1O0.0021" stops at the letter after the first 1 and gives 1.
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("shown"); // ParseReal
    QTest::addColumn<bool>("number");
    QTest::newRow("number") << "100.0021" << 100.0021 << true;
    QTest::newRow("letter O for a zero") << "1O0.0021" << 1.0 << false;
    QTest::newRow("two letters O") << "1OO.5" << 1.0 << false;
    QTest::newRow("trailing blank") << "7 " << 7.0 << false;
    // The Shown reading keeps infinity for 1e400, while the Strict reading refuses it.
    QTest::newRow("beyond a double") << "1e400" << qInf() << false;
    QTest::newRow("empty") << "" << 0.0 << false;
}

void TestTextUtils::strictReplyNumbers()
{
    QFETCH(QString, field);
    QFETCH(double, shown);
    QFETCH(bool, number);
    QCOMPARE(ReplyNumber(field, ReplyNumbers::Shown), shown);
    // For a proper number, Strict gives the same value as Shown. For any other field it throws,
    // and the message quotes the field.
    if (number) {
        QCOMPARE(ReplyNumber(field, ReplyNumbers::Strict), shown);
        return;
    }
    try {
        ReplyNumber(field, ReplyNumbers::Strict);
        QFAIL("no ConversionError");
    } catch (const ConversionError& e) {
        QCOMPARE(e.text(), QStringLiteral("'%1' is not a valid floating point value").arg(field));
    }
}

// What a file's line gives the instrument: the number without the blanks
// around it, or nothing when it is no number a 32-bit float holds.
void TestTextUtils::fileNumbers_data()
{
    // sent is what CheckedFileNumber returns. Only plain blanks around the number are trimmed.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent");
    QTest::newRow("plain") << "3.9083E-03"
                           << "3.9083E-03";
    QTest::newRow("blanks around") << "  100.0021 "
                                   << "100.0021";
    // A no-break space or a tab is not trimmed, so the line gives nothing.
    QTest::newRow("no-break space") << QStringLiteral("1.5\u00a0") << "";
    QTest::newRow("tab") << "1.5\t"
                         << "";
    // 3.4e38 is just below the largest float, so it passes.
    QTest::newRow("largest float") << "3.4e38"
                                   << "3.4e38";
    QTest::newRow("beyond a float") << "1e39"
                                    << "";
    // 1e308 is a finite double but overflows a float, so it gives nothing.
    QTest::newRow("beyond a float, a double") << "1e308"
                                              << "";
    QTest::newRow("not a number") << "abc"
                                  << "";
    QTest::newRow("blanks only") << "   "
                                 << "";
}

void TestTextUtils::fileNumbers()
{
    QFETCH(QString, text);
    QFETCH(QString, sent);
    QCOMPARE(CheckedFileNumber(text), sent);
    // VisibleText spells the no-break space and the tab as their code points and leaves the digits
    // as they are.
    QCOMPARE(VisibleText(QStringLiteral("1.5\u00a0\t")), QStringLiteral("1.5<U+00A0><U+0009>"));
}

// Values pad to at least two digits. Larger values keep all their digits, up to 65535, the largest
// uint16_t.
void TestTextUtils::twoDigits_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0") << 0 << "00";
    QTest::newRow("9") << 9 << "09";
    QTest::newRow("10") << 10 << "10";
    QTest::newRow("123") << 123 << "123";
    QTest::newRow("65535") << 65535 << "65535";
}

void TestTextUtils::twoDigits()
{
    QFETCH(int, value);
    QFETCH(QString, expected);
    QCOMPARE(TwoDigits(uint16_t(value)), expected);
}

void TestTextUtils::readLine_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines");

    // 60000 characters is still under the 65536-character limit for a text line.
    const QString longLine(60000, u'7'); // lines up to 64 kB are text
    QTest::newRow("LF") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("CR LF") << QByteArray("1.5 2.5\r\n3\r\n") << QStringList{"1.5 2.5", "3"};
    QTest::newRow("last line without LF") << QByteArray("a\nb") << QStringList{"a", "b"};
    // CR, LF and CR LF each end a line.
    QTest::newRow("CR") << QByteArray("100 0\r200 5\r") << QStringList{"100 0", "200 5"};
    // The CR is the 512th byte and its LF the 513th. The two expected lines show that the pair
    // still ends a single line.
    QTest::newRow("CR LF across the first 512 bytes")
        << (QByteArray(511, 'x') + "\r\nnext\n") << QStringList{QString(511, u'x'), "next"};
    // Traced: "a" ends at CR, a second CR gives "", "b" ends at CR LF, "x" ends at CR, " y" ends
    // at LF, a lone CR gives "", and "z" ends at the end of the data.
    QTest::newRow("mixed ends") << QByteArray("a\r\rb\r\nx\r y\n\rz")
                                << QStringList{"a", "", "b", "x", " y", "", "z"};
    // LF, CR LF and LF each end an empty line before "z".
    QTest::newRow("empty lines") << QByteArray("\n\r\n\nz") << QStringList{"", "", "", "z"};
    // An empty file expects no lines, so only the reads past the end are checked.
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("long line") << (longLine.toLatin1() + "\nend\n") << QStringList{longLine, "end"};
    // 8-bit text: one byte a character, whatever it is.
    QTest::newRow("8-bit") << QByteArray("25 \xb0"
                                         "C\ncaf\xe9\n")
                           << QStringList{QString::fromUtf8("25 \u00b0C"),
                                          QString::fromUtf8("caf\u00e9")};
    // The two bytes come back as two characters, one per byte. They are not decoded as UTF-8.
    QTest::newRow("UTF-8 bytes stay bytes")
        << QByteArray("\xc2\xb0\n") << QStringList{QString::fromUtf8("\u00c2\u00b0")};
}

// Each content through a real file and through a buffer; past the end the
// reads stay empty.
void TestTextUtils::readLine()
{
    // Each row is run on a real file and on a memory buffer, so both kinds of device are covered.
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);

    QTemporaryFile file;
    QVERIFY(file.open());
    QCOMPARE(file.write(content), content.size());
    // The file is closed and reopened so reading starts at byte 0 of the written data.
    file.close();
    QVERIFY(file.open());
    QCOMPARE(readAllLines(file, int(lines.size())), lines);
    // After exactly the expected number of lines, no bytes remain. A stray extra line would fail
    // here.
    QVERIFY(file.atEnd());
    // Reading past the end gives an empty string each time rather than throwing.
    QCOMPARE(ReadLine(file), QString());
    QCOMPARE(ReadLine(file), QString());

    // The buffer works on content directly, and content lives until the test returns.
    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(readAllLines(buffer, int(lines.size())), lines);
    QCOMPARE(ReadLine(buffer), QString());
}

// A line is taken up to its LF and no further: other readers of the same
// file carry on right after it.
void TestTextUtils::readLineLeavesTheRestUnread()
{
    QByteArray content("head\r\n");
    content += QByteArray(3000, 'x') + "\nrest\n";
    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(ReadLine(buffer), QStringLiteral("head"));
    // "head\r\n" is six bytes long. Position 6 shows the LF was taken and nothing after it.
    QCOMPARE(buffer.pos(), qint64(6));
    QCOMPARE(ReadLine(buffer).size(), 3000);
    // The remaining bytes are still there for a different reader.
    QCOMPARE(buffer.readAll(), QByteArray("rest\n"));
}

void TestTextUtils::readLineReportsErrors()
{
    // The second ReadLine reaches "part" and then hits the failure. It must throw FileError rather
    // than return the partial line.
    FailingDevice failing("ok\npart");
    QVERIFY(failing.open(QIODevice::ReadOnly));
    QCOMPARE(ReadLine(failing), QStringLiteral("ok"));
    QVERIFY_THROWS_EXCEPTION(FileError, ReadLine(failing));

    // A buffer that was never opened.
    QBuffer closed;
    QVERIFY_THROWS_EXCEPTION(FileError, ReadLine(closed));

    // A device open only for writing cannot be read, so ReadLine must throw.
    QBuffer writeOnly;
    QVERIFY(writeOnly.open(QIODevice::WriteOnly));
    QVERIFY_THROWS_EXCEPTION(FileError, ReadLine(writeOnly));
}

void TestTextUtils::readLineRefusesDataThatIsNoText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    // The explicit size of 10 keeps the NUL byte and the bytes after it. Without it, the array
    // would end at the NUL.
    QTest::newRow("NUL byte") << QByteArray("1.5\n2.5\0\x01\n", 10) << "binary data";
    // 70000 bytes with no line end is more than the 65536-byte limit.
    QTest::newRow("no line end in 64 kB") << QByteArray(70000, 'x') << "no line end";
}

// A binary file picked by mistake ends the load at once with a clear message
// (a device without end, such as /dev/zero, included).
void TestTextUtils::readLineRefusesDataThatIsNoText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QBuffer buffer(&content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    // The NUL row starts with a good line. Reading it first means the error must come from the
    // second line.
    if (content.startsWith("1.5"))
        QCOMPARE(ReadLine(buffer), QStringLiteral("1.5"));
    try {
        ReadLine(buffer);
        QFAIL("no error");
    } catch (const FileError& e) {
        QVERIFY2(e.text().contains(reason), qPrintable(e.text()));
    }
    // A line of exactly 64 kB is still text.
    QByteArray longest = QByteArray(64 * 1024, 'y') + "\r\n";
    QBuffer ok(&longest);
    QVERIFY(ok.open(QIODevice::ReadOnly));
    // A line of 65536 characters followed by CR LF is the longest accepted line.
    QCOMPARE(ReadLine(ok).size(), 64 * 1024);

#ifdef Q_OS_LINUX
    // /dev/zero gives NUL bytes without end. ReadLine must stop with FileError rather than read
    // forever.
    QFile zero(QStringLiteral("/dev/zero"));
    QVERIFY(zero.open(QIODevice::ReadOnly));
    QVERIFY_THROWS_EXCEPTION(FileError, ReadLine(zero));
#endif
}

// The expected name is the prefix, then the date and time as yyyyMMddHHmmss, then ".txt".
void TestTextUtils::timeStampName_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");

    QTest::newRow("midnight, first of January")
        << "Mem " << QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)) << "Mem 20240101000000.txt";
    QTest::newRow("two-digit fields")
        << "Log " << QDateTime(QDate(2013, 11, 26), QTime(23, 59, 58)) << "Log 20131126235958.txt";
    // 999 milliseconds are dropped, not rounded up: the seconds stay at 03.
    QTest::newRow("milliseconds dropped")
        << "Cor " << QDateTime(QDate(2031, 7, 9), QTime(8, 5, 3, 999)) << "Cor 20310709080503.txt";
    QTest::newRow("no prefix") << "" << QDateTime(QDate(1999, 12, 31), QTime(12, 0, 1))
                               << "19991231120001.txt";
}

void TestTextUtils::timeStampName()
{
    QFETCH(QString, prefix);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);
    // The clock is pinned to the row's time and installed for this scope. The test expects
    // TimeStampName to take its time from it.
    PinnedClock clock(now);
    ScopedClock installed(&clock);
    QCOMPARE(TimeStampName(prefix), expected);
}

// Generates main with a QCoreApplication only. No GUI is needed for text functions.
QTEST_GUILESS_MAIN(TestTextUtils)
#include "tst_textutils.moc"
