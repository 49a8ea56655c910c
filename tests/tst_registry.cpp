// The persisted key through its INI file: integer rule, values of another
// type, text round trips, and stores that cannot be written or are damaged.
#include "FileSizeLimit.h"
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// The Registry is pointed at a store.ini in a temporary directory of its own for each test
// function and data row, so every row starts from an empty store or a fixture it writes itself,
// and no row reads the user's own settings.
class TestRegistry : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readInteger_data();
    void readInteger();
    void otherType_data();
    void otherType();
    void commaTextIsText();
    void roundTrip_data();
    void roundTrip();
    void writesStoreText();
    void keyCreatedWhenMissing();
    void defaultStoreIsAFile();
    void unwritableStore();
    void readOnlyFile();
    void damagedFile_data();
    void damagedFile();
    void fullDiskKeepsTheStoredSettings_data();
    void fullDiskKeepsTheStoredSettings();

private:
    // A store file of its own for each test row, holding Content.
    QString storeWith(const QByteArray& content);
    QByteArray storeContent() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Runs before each test function and each data row: a new QTemporaryDir gives the row its own
// folder, and the override is set here before any test constructs a Registry.
void TestRegistry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("store.ini"));
    Registry::setFileOverride(m_path);
}

// Clears the override before removing the folder, which also undoes the paths that
// keyCreatedWhenMissing and unwritableStore set during the test.
void TestRegistry::cleanup()
{
    Registry::setFileOverride(QString());
    m_dir.reset();
}

// Writes Content as the whole store file; QFile's WriteOnly truncates, so any earlier content is
// gone. A failed or short write stops the whole run with qFatal rather than letting a row test the
// wrong fixture. Callers ignore the returned path.
QString TestRegistry::storeWith(const QByteArray& content)
{
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the store fixture");
    return m_path;
}

// Gives the raw bytes of the store; a missing or unreadable file gives an empty array, so "never
// written" and "empty" compare the same.
QByteArray TestRegistry::storeContent() const
{
    QFile file(m_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each row is one line under [Control], or none at all. The default passed to readInteger is 77,
// so a result of 77 means the text was refused, not parsed to that number.
void TestRegistry::readInteger_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("expected");

    QTest::newRow("missing") << QByteArray() << 77;
    QTest::newRow("decimal") << QByteArray("Left=5") << 5;
    QTest::newRow("negative") << QByteArray("Left=-12") << -12;
    QTest::newRow("plus") << QByteArray("Left=+3") << 3;
    QTest::newRow("$ hex") << QByteArray("Left=$1F") << 31;
    QTest::newRow("0x hex") << QByteArray("Left=0x1f") << 31;
    // Eight hex digits wrap to a 32-bit signed value, so all ones reads as -1. Decimal has no
    // wrap: 2147483648 is refused, and so are nine hex digits.
    QTest::newRow("hex all ones") << QByteArray("Left=$FFFFFFFF") << -1;
    QTest::newRow("largest") << QByteArray("Left=2147483647") << 2147483647;
    QTest::newRow("x prefix") << QByteArray("Left=x9") << 77;
    QTest::newRow("letters") << QByteArray("Left=abc") << 77;
    QTest::newRow("trailing blank") << QByteArray("Left=\"12 \"") << 77;
    QTest::newRow("leading blank") << QByteArray("Left=\" 12\"") << 77;
    QTest::newRow("empty") << QByteArray("Left=") << 77;
    QTest::newRow("fraction") << QByteArray("Left=1.5") << 77;
    QTest::newRow("above 32 bits") << QByteArray("Left=2147483648") << 77;
    QTest::newRow("hex nine digits") << QByteArray("Left=$100000000") << 77;
    QTest::newRow("sign before hex") << QByteArray("Left=-$1") << 77;
    QTest::newRow("prefix alone") << QByteArray("Left=$") << 77;
    QTest::newRow("comma text") << QByteArray("Left=1,2") << 77;
}

// A traced row: "Left=$1F" reads as hex 1F, that is 31. "Left=x9" has no valid prefix and gives
// the default 77.
void TestRegistry::readInteger()
{
    QFETCH(QByteArray, line);
    QFETCH(int, expected);
    storeWith("[Control]\n" + line + "\n");
    const Registry registry;
    QCOMPARE(registry.readInteger(QStringLiteral("Control"), QStringLiteral("Left"), 77), expected);
}

// Values in the "@" forms of Qt's INI format, which decode to something other than a string: a
// byte array, a serialized variant, a point and an invalid variant.
void TestRegistry::otherType_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("byte array") << QByteArray("@ByteArray(12)");
    QTest::newRow("32-bit number") << QByteArray("@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)");
    QTest::newRow("point") << QByteArray("@Point(1 2)");
    QTest::newRow("no type") << QByteArray("@Invalid()");
}

// A value that is no text fails every read of it, and only of it.
void TestRegistry::otherType()
{
    QFETCH(QByteArray, value);
    // Top=4 after the odd value shows that the failure stays with that one key and does not spoil
    // the rest of the section.
    storeWith("[Control]\nLeft=" + value + "\nTop=4\n");
    const Registry registry;
    const QString control = QStringLiteral("Control");
    // The key still exists; only reading it as an integer or as a string throws.
    QVERIFY(registry.valueExists(control, QStringLiteral("Left")));
    QVERIFY_THROWS_EXCEPTION(RegistryError,
                             registry.readInteger(control, QStringLiteral("Left"), 0));
    QVERIFY_THROWS_EXCEPTION(RegistryError,
                             registry.readString(control, QStringLiteral("Left"), QString()));
    QCOMPARE(registry.readInteger(control, QStringLiteral("Top"), 0), 4);
}

// A file has no list type: an unquoted text with commas is still text.
void TestRegistry::commaTextIsText()
{
    // The expected "COM2,COM3" shows that the parts are joined back with bare commas, so the blank
    // after the comma is lost.
    storeWith("[Comms]\nCommPort=COM2, COM3\n");
    const Registry registry;
    QCOMPARE(registry.readString(QStringLiteral("Comms"), QStringLiteral("CommPort"), QString()),
             QStringLiteral("COM2,COM3"));
}

// The rows hold what an INI writer must quote or escape: outer blanks, commas, the characters of
// sections, keys and comments, quotes and backslashes, a leading "@", line breaks, and control and
// non-ASCII characters. The empty row must come back empty, not as the "default" fallback.
void TestRegistry::roundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("port") << "COM2";
    QTest::newRow("empty") << "";
    QTest::newRow("blank character") << " ";
    QTest::newRow("outer blanks") << "  12  ";
    QTest::newRow("commas") << "a, b,c";
    QTest::newRow("INI syntax") << "[x]=y;z#w";
    QTest::newRow("quotes and backslash") << "say \"\\\"";
    QTest::newRow("looks like a typed value") << "@ByteArray(x)";
    QTest::newRow("line break") << "two\r\nlines";
    QTest::newRow("control character") << QString(QChar(0x11));
    QTest::newRow("non-ASCII") << QString::fromUtf8("\u00c4\u00b0\u20ac");
}

// A text comes back as written through a new key, and exactly as a text.
void TestRegistry::roundTrip()
{
    QFETCH(QString, value);
    {
        // This Registry is destroyed before the read without a flush, so the test depends on the
        // values reaching the file when it goes out of scope.
        Registry registry;
        registry.writeString(QStringLiteral("Comms"), QStringLiteral("XONChar"), value);
        // "Next" is written after the odd value; reading it back as 1 shows the escaping did not
        // run into the following entry.
        registry.writeString(QStringLiteral("Comms"), QStringLiteral("Next"), QStringLiteral("1"));
    }
    const Registry registry;
    QCOMPARE(registry.readString(QStringLiteral("Comms"), QStringLiteral("XONChar"),
                                 QStringLiteral("default")),
             value);
    QCOMPARE(registry.readInteger(QStringLiteral("Comms"), QStringLiteral("Next"), 0), 1);
}

// writeInteger stores plain text with no "@" form, so readString gets "-42". readInteger parses
// the string "$1F" as 31, so the two types cross over through the file.
void TestRegistry::writesStoreText()
{
    {
        Registry registry;
        registry.writeInteger(QStringLiteral("Control"), QStringLiteral("Left"), -42);
        registry.writeString(QStringLiteral("Control"), QStringLiteral("Hex"),
                             QStringLiteral("$1F"));
        // Values are saved together, in one pass, by the flush.
        QVERIFY(!storeContent().contains("Left=-42"));
        registry.flush();
        QVERIFY(storeContent().contains("Left=-42"));
    }
    const QByteArray content = storeContent();
    QVERIFY2(!content.contains('@'), content.constData());
    const Registry registry;
    QCOMPARE(registry.readString(QStringLiteral("Control"), QStringLiteral("Left"), QString()),
             QStringLiteral("-42"));
    QCOMPARE(registry.readInteger(QStringLiteral("Control"), QStringLiteral("Hex"), 0), 31);
}

void TestRegistry::keyCreatedWhenMissing()
{
    // Neither "new" nor "folder" exists yet. Constructing even a const Registry creates both
    // folders and the file.
    const QString path = m_dir->filePath(QStringLiteral("new/folder/store.ini"));
    Registry::setFileOverride(path);
    const Registry registry;
    QVERIFY(QFile::exists(path));
    QVERIFY(!registry.valueExists(QStringLiteral("Control"), QStringLiteral("Left")));
    QCOMPARE(registry.readInteger(QStringLiteral("Control"), QStringLiteral("Left"), 3), 3);
    QCOMPARE(Registry::storePath(), path);
}

// With no override, the store on Windows is no file (an empty path). Elsewhere it is an absolute
// path to the INI file named here.
void TestRegistry::defaultStoreIsAFile()
{
    Registry::setFileOverride(QString());
#ifdef Q_OS_WIN
    QCOMPARE(Registry::storePath(), QString());
#else
    const QString path = Registry::storePath();
    QVERIFY2(QDir::isAbsolutePath(path), qPrintable(path));
    QVERIFY2(path.endsWith(QStringLiteral("/MorvaneControlPanel.ini")), qPrintable(path));
#endif
}

// A folder that cannot exist, since a plain file holds its name.
void TestRegistry::unwritableStore()
{
    // An empty plain file named "blocker" makes "blocker/store.ini" impossible, because its parent
    // would have to be a folder.
    QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Registry::setFileOverride(blocker.fileName() + QStringLiteral("/store.ini"));

    Registry registry;
    // Reading from the impossible store gives the default and does not throw. Writing throws at
    // once, and so does the flush.
    QCOMPARE(registry.readInteger(QStringLiteral("Control"), QStringLiteral("Left"), 8), 8);
    QVERIFY_THROWS_EXCEPTION(
        RegistryError, registry.writeInteger(QStringLiteral("Control"), QStringLiteral("Left"), 1));
    try {
        registry.flush();
        QFAIL("a store that cannot be written was flushed");
    } catch (const RegistryError& e) {
        // The user is told which file and why, not which value.
        QVERIFY2(e.text().contains(QDir::toNativeSeparators(blocker.fileName())),
                 qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("folder")), qPrintable(e.text()));
    }
}

void TestRegistry::readOnlyFile()
{
#ifdef Q_OS_UNIX
    // root is not stopped by file permissions, so the write would succeed and the checks below
    // would fail.
    if (::geteuid() == 0)
        QSKIP("root writes read-only files; unwritableStore covers the failure");
#endif
    storeWith("[Control]\nLeft=5\n");
    // With read and no write permission for the owner, the existing value still reads, but a new
    // key and the flush both throw.
    QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadUser));
    Registry registry;
    QCOMPARE(registry.readInteger(QStringLiteral("Control"), QStringLiteral("Left"), 0), 5);
    QVERIFY_THROWS_EXCEPTION(
        RegistryError, registry.writeInteger(QStringLiteral("Control"), QStringLiteral("Top"), 1));
    QVERIFY_THROWS_EXCEPTION(RegistryError, registry.flush());
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
}

// Every row keeps Left=5 and Top=7 readable around the damage. The explicit sizes 30 and 27 keep
// the whole literal, so the NUL row does not end at its first NUL.
void TestRegistry::damagedFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("line without =") << QByteArray("[Control]\nLeft=5\nthis is no value\nTop=7\n");
    QTest::newRow("unclosed section")
        << QByteArray("[Control]\nLeft=5\nTop=7\n[Comms\nBaudRate=9600\n");
    QTest::newRow("binary bytes") << QByteArray("[Control]\nLeft=5\n\x01\xff\xfe\x80=\x02\nTop=7\n",
                                                30);
    QTest::newRow("NUL bytes") << QByteArray("[Control]\nLeft=5\n\0\0\0\nTop=7\n", 27);
    QTest::newRow("unterminated quote") << QByteArray("[Control]\nLeft=5\nTop=7\nX=\"open");
}

// What parsed is read, nothing throws, a read alone leaves the file as it
// was, and a write still goes through.
void TestRegistry::damagedFile()
{
    QFETCH(QByteArray, content);
    storeWith(content);
    {
        const Registry registry;
        QCOMPARE(registry.readInteger(QStringLiteral("Control"), QStringLiteral("Left"), 0), 5);
        QCOMPARE(registry.readInteger(QStringLiteral("Control"), QStringLiteral("Top"), 0), 7);
        QCOMPARE(registry.readInteger(QStringLiteral("Control"), QStringLiteral("Missing"), 9), 9);
    }
    // A read-only Registry must not rewrite the file: after it is destroyed the bytes are
    // unchanged, damage included.
    QCOMPARE(storeContent(), content);
    {
        // Writing and flushing a new key still works on the damaged file, and the old Left
        // survives the rewrite.
        Registry registry;
        registry.writeInteger(QStringLiteral("Control"), QStringLiteral("ActivePage"), 4);
        registry.flush();
    }
    const Registry registry;
    QCOMPARE(registry.readInteger(QStringLiteral("Control"), QStringLiteral("ActivePage"), 0), 4);
    QCOMPARE(registry.readInteger(QStringLiteral("Control"), QStringLiteral("Left"), 0), 5);
}

void TestRegistry::fullDiskKeepsTheStoredSettings_data()
{
    QTest::addColumn<int>("room");
    // Without room for the lock file of the save, the settings see the
    // failure themselves; with room for it they do not.
    QTest::newRow("no room") << 0;
    // The fixture is 397 bytes (8 for the header, 365 for the 27 values, 24 for [Control]), so 200
    // bytes holds only its first lines and the save fails partway.
    QTest::newRow("room for the first lines") << 200;
}

// The disk fills up while the settings are saved: the failure names the file,
// and the file keeps the settings saved before, whole.
void TestRegistry::fullDiskKeepsTheStoredSettings()
{
    QFETCH(int, room);
    if (!FileSizeLimit::available())
        QSKIP("needs a file-size limit");
    QByteArray before("[Comms]\n");
    for (int i = 0; i < 27; ++i)
        before +=
            QStringLiteral("Value%1=%2\n").arg(i, 2, 10, QLatin1Char('0')).arg(i * 1000).toLatin1();
    before += "\n[Control]\nLeft=5\nTop=7\n";
    storeWith(before);
    // Stays empty if the flush does not throw, and then the check below fails.
    QString error;
    {
        // The end of the settings saves again what the flush could not.
        FileSizeLimit full(room);
        // Confirms the limit is in force, so the row really tests a full disk.
        QVERIFY(full.isSet());
        Registry registry;
        registry.writeInteger(QStringLiteral("Control"), QStringLiteral("Left"), 120);
        registry.writeInteger(QStringLiteral("Control"), QStringLiteral("ActivePage"), 3);
        try {
            registry.flush();
        } catch (const RegistryError& e) {
            error = e.text();
        }
    }
    // The message must carry the store's native path and the words "disk full".
    QVERIFY2(error.contains(QDir::toNativeSeparators(m_path)) && error.contains("disk full"),
             qPrintable(error));
    // Neither the failed flush nor the second save when the Registry was destroyed changed the
    // file: it holds exactly the fixture's bytes.
    QCOMPARE(storeContent(), before);
    // Hidden files are listed as well, so any lock or temporary file left beside the store would
    // make this fail.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("store.ini")});

    // With room again the next save goes through, whole.
    {
        Registry registry;
        registry.writeInteger(QStringLiteral("Control"), QStringLiteral("Left"), 120);
        registry.flush();
    }
    const QByteArray after = storeContent();
    // Everything before the blank line (the whole [Comms] block) is unchanged at the start, Left
    // holds its new value, and the file still ends with Top=7.
    QVERIFY2(after.startsWith(before.left(before.indexOf("\n\n"))) &&
                 after.contains("Left=120\n") && after.endsWith("Top=7\n"),
             after.constData());
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
