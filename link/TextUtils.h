// Link: text and number helpers shared by the reply decoders and the pages.
// Numbers always use the full stop as decimal point, whatever the locale.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

class QIODevice;

// Value of Text in the real-number syntax: leading blanks, optional sign,
// digits, optional full stop and digits, optional exponent, nothing after.
// Out of the double range it saturates to infinity or zero. For other texts,
// all digits met before the first offending character (exponent digits
// included) read as one whole number, sign ignored: '12.5x' is 125, '1e5x' 15,
// no digit gives 0.
double ParseReal(const QString& text);
// What a number text becomes where it is used: a double (replies, the trend of
// measured values) or a 32-bit float (the cells of the correction tables).
enum class RealType { Double, Float };
// True exactly when Text follows the real-number syntax and its value is
// finite once held as Type: '1e400' is no number, nor is '1e39' as a Float.
bool IsNumber(const QString& text, RealType type = RealType::Double);
// Value of Text held as a 32-bit float, rendered as by FormatFixed with 3
// decimals but width 9. A text outside the syntax gives 0 ("    0.000"); a
// value beyond the float range keeps its text as it is, so that the check
// IsNumber(..., RealType::Float) still refuses it.
QString NormalizeNumber(const QString& text);
// Value with Decimals decimals, right-aligned to width 10; a longer text is not
// cut. The value rounded is its shortest decimal form that reads back as the
// same double (2.675 is "2.675"), halves away from zero: 2.675 gives 2.68 with
// 2 decimals, 1.0625 gives 1.063 with 3. Always a full stop; a "-" only when a
// digit other than 0 follows (-0.0004 is "0.000"). Magnitudes from 1e36 on are
// written d.dddE+XX (still Decimals decimals, readable by ParseReal);
// infinities and NaN are "INF", "-INF" and "NAN". A negative Decimals is 0.
QString FormatFixed(double value, int decimals);
// The N-th (from 1) run of characters other than Separator; empty when none.
QString ExtractToken(QChar separator, const QString& text, int n);
// True when Text is a decimal or "$"/"x"/"0x" hexadecimal 32-bit integer in [lo, hi].
// Leading blanks only; hexadecimal has no sign, leading zeros are allowed and
// eight digits are the bit pattern (FFFFFFFF is -1).
bool IsIntInRange(const QString& text, int32_t lo, int32_t hi);
// Decimal text of Value, a single digit with a "0" in front.
QString TwoDigits(uint16_t value);
// Where the line that starts at From in Text ends: the index of the CR or LF
// that ends it, or Text's size for a last line without one; Next is where the
// line after it starts. CR, LF and CR LF each end a line (a CR LF is one end,
// also across a cut of Text when Text is a piece of a longer text: a CR at
// its very end gives Next just after it). Every reader of a file's lines
// splits them here.
qsizetype LineEnd(QStringView text, qsizetype from, qsizetype& next);
// Next line of a file open for reading, without its line end (LineEnd: CR,
// LF and CR LF each end a line, whatever system wrote the file). The file is
// 8-bit text: each byte is one character (Latin-1), so the text holds the
// file's bytes as they are. Empty at end of file. Throws FileError on a read
// error, when the device is not open for reading, and for data that is no
// text: a NUL byte, or a line longer than 64 kB.
QString ReadLine(QIODevice& file);
// Prefix + yyyy + MM + dd + hh + mm + ss + ".txt", from the program's clock.
QString TimeStampName(const QString& prefix);

// Integer in the syntax of IsIntInRange (full 32-bit range). Throws
// ConversionError "'<text>' is not a valid integer value" otherwise.
int32_t StrToInt(const QString& text);
// Value of Text in the real-number syntax, finite as a double: the strict
// reader of a number the instrument gives, where a text that is not one must
// never pass as a number (ParseReal's reading of other texts is for what the
// window shows). Throws ConversionError "'<text>' is not a valid floating
// point value" otherwise.
double StrToFloat(const QString& text);
// How a decoder reads a number field of a reply: as the window shows it
// (ParseReal, where a text that is not a number still gives one), or strictly
// (StrToFloat, where such a text is an error), as the command line reads.
enum class ReplyNumbers { Shown, Strict };
double ReplyNumber(const QString& field, ReplyNumbers rule);
// Text as a message quotes it: a character that does not show (a control
// character, a no-break space, one beyond 8-bit text) as <U+00A0>.
QString VisibleText(const QString& text);
// A number a file's line gives for the instrument, as it goes out: Text
// without the blanks around it, when that is a number a 32-bit float holds
// (what the instrument keeps, and the check of the table files' tokens,
// which hold no blanks); empty when it is not.
QString CheckedFileNumber(const QString& text);
