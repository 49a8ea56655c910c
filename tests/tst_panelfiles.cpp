// The one writer of the panel's files: a file is replaced only by one that
// holds every byte (a disk that fills up is made with a file-size limit), and
// text is written and read one byte a character.
#include "ClockDoubles.h"
#include "Errors.h"
#include "FileBytes.h"
#include "FileSizeLimit.h"
#include "PanelFiles.h"
#include "TextUtils.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

const QString kName = QStringLiteral("Mem 20131106142305.txt");

// What WriteFileBytes threw; empty when it did not throw.
QString writeError(const QString& name, const QByteArray& bytes)
{
    try {
        WriteFileBytes(name, bytes);
    } catch (const FileError& e) {
        return e.text();
    }
    return QString();
}

} // namespace

class TestPanelFiles : public QObject {
    Q_OBJECT

private slots:
    void fullDiskLeavesTheFileAsItWas_data();
    void fullDiskLeavesTheFileAsItWas();
    void textIsOneByteACharacter();
    void characterBeyondEightBitsIsRefused_data();
    void characterBeyondEightBitsIsRefused();
};

void TestPanelFiles::fullDiskLeavesTheFileAsItWas_data()
{
    QTest::addColumn<int>("room");
    QTest::addColumn<QByteArray>("old"); // "<missing>": no file before
    const QByteArray before("older contents\r\n");
    QTest::newRow("no room, no file before") << 0 << QByteArray("<missing>");
    QTest::newRow("no room") << 0 << before;
    QTest::newRow("one page of a longer file") << 4096 << before;
    QTest::newRow("all but the last byte") << 6999 << QByteArray("<missing>");
}

void TestPanelFiles::fullDiskLeavesTheFileAsItWas()
{
    QFETCH(int, room);
    QFETCH(QByteArray, old);
    if (!FileSizeLimit::available())
        QSKIP("needs a file-size limit");
    InFolder folder;
    if (old != "<missing>")
        writeFile(kName, old);
    QByteArray bytes;
    while (bytes.size() < 7000)
        bytes += "21.100,21.120,21.140,21.160,21.180,21.200,21.220,21.240\r\n";
    bytes.truncate(7000);

    QString error;
    {
        FileSizeLimit full(room);
        QVERIFY(full.isSet());
        error = writeError(kName, bytes);
    }
    QVERIFY2(error.contains(QStringLiteral("\"%1\"").arg(folder.dir.filePath(kName))) &&
                 error.contains(QStringLiteral("File too large")),
             qPrintable(error));
    QCOMPARE(fileBytes(kName), old);
    // No partial file is left beside it.
    const QStringList files = QDir().entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, old == "<missing>" ? QStringList() : QStringList{kName});

    // With room for exactly the whole file, it is written.
    {
        FileSizeLimit exact(bytes.size());
        error = writeError(kName, bytes);
    }
    QCOMPARE(error, QString());
    QCOMPARE(fileBytes(kName), bytes);
}

// Every byte but LF and CR (the line end) and NUL (which no text holds) goes
// out as it came in, and reads back as the same character.
void TestPanelFiles::textIsOneByteACharacter()
{
    InFolder folder;
    QByteArray bytes;
    for (int b = 1; b < 256; ++b)
        if (b != '\n' && b != '\r')
            bytes += char(b);
    const QStringList lines{QString::fromLatin1(bytes), QStringLiteral("caf\u00e9")};
    WriteTextLines(kName, lines);
    QCOMPARE(fileBytes(kName), bytes + "\r\ncaf\xe9\r\n");

    QFile file(kName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(ReadLine(file), lines.at(0));
    QCOMPARE(ReadLine(file), lines.at(1));
    QVERIFY(file.atEnd());
}

void TestPanelFiles::characterBeyondEightBitsIsRefused_data()
{
    QTest::addColumn<QString>("character");
    QTest::newRow("euro sign") << QStringLiteral("\u20ac");
    QTest::newRow("beyond 16 bits") << QStringLiteral("\U0001d70b");
}

// Refused rather than written as "?": the file as it was stays.
void TestPanelFiles::characterBeyondEightBitsIsRefused()
{
    QFETCH(QString, character);
    InFolder folder;
    writeFile(kName, "older contents\r\n");
    QString error;
    try {
        WriteTextLines(kName, {QStringLiteral("21.5"), QStringLiteral("21.6 ") + character});
    } catch (const FileError& e) {
        error = e.text();
    }
    QCOMPARE(error, QStringLiteral("Cannot write file \"%1\": line 2 holds \"%2\", which a file "
                                   "of 8-bit text cannot hold.")
                        .arg(folder.dir.filePath(kName), character));
    QCOMPARE(fileBytes(kName), QByteArray("older contents\r\n"));
}

QTEST_GUILESS_MAIN(TestPanelFiles)
#include "tst_panelfiles.moc"
