// libFuzzer harness for the decoders of replies and files: reply framing and
// fields, the memory block check, the table listing and the coefficients read
// strictly, the line reader and the number check of a file's values. The
// first byte picks the decoder, the rest is its input. Each checks what must
// hold whatever the input: nothing read beyond the input, no exception but
// the program's own errors, and the invariants below.
//
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DMORVANE_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_decoders
//   build-fuzz/fuzz/fuzz_decoders -max_total_time=600 corpus/
#include "Coefficients.h"
#include "CorrectionTable.h"
#include "Errors.h"
#include "MemorySlots.h"
#include "ReplyDispatcher.h"
#include "TextUtils.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void replyLines(const QByteArray& text)
{
    QByteArray joined;
    const QList<QByteArray> lines = SplitReplyLines(text);
    for (const QByteArray& line : lines) {
        joined += line;
        (void)PassesStatus(SplitReply(line));
    }
    check(joined == text);
    check(lines.size() <= text.count('\r') + 1);
}

void memoryBlock(const QByteArray& text)
{
    const QList<QByteArray> lines = SplitReplyLines(text);
    MemoryBlock block;
    if (!MemoryBlock::ofCommand(QString::fromLatin1(lines.value(0)), block))
        block = MemoryBlockAt(3, 20, 1);
    try {
        const QStringList readings =
            MemoryBlockReadings(block, SplitReply(lines.value(1)), ReplyNumbers::Strict);
        check(readings.size() == block.entries);
    } catch (const ConversionError&) {
    }
}

void listing(const QByteArray& text)
{
    QStringList fields = SplitReply(text);
    QList<CorrectionTable::Row> rows;
    try {
        CorrectionTable::decodeListing(fields, rows, ReplyNumbers::Strict);
    } catch (const PanelError&) {
    }
    check(rows.size() <= CorrectionTable::MaxRows);
    for (const QString& c : {QStringLiteral("R"), QStringLiteral("X"), QStringLiteral("A")}) {
        try {
            CoefficientText(c.at(0), QString::fromLatin1(text), ReplyNumbers::Strict);
            check(IsNumber(QString::fromLatin1(text)));
        } catch (const ConversionError&) {
        }
    }
}

void fileLines(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    try {
        while (!buffer.atEnd()) {
            const QString line = ReadLine(buffer);
            check(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')));
            const QString number = CheckedFileNumber(line);
            if (!number.isEmpty()) {
                check(IsNumber(number, RealType::Float));
                (void)StrToFloat(number);
            }
        }
    } catch (const FileError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0:
        replyLines(input);
        break;
    case 1:
        memoryBlock(input);
        break;
    case 2:
        listing(input);
        break;
    default:
        fileLines(input);
        break;
    }
    return 0;
}
