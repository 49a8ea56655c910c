// The serial port's settings in the registry: the 27 stored values, what
// loading keeps and when it opens the port.

#include "PortRecorder.h"
#include "Registry.h"
#include "SerialPortNG.h"
#include "TestPty.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The 27 stored values (the INI file behind Registry keeps no order).
const QStringList kCommsNames =
    QStringLiteral("CommPort BaudRate ParityType ParityErrorChar ParityErrorReplacement StopBits "
                   "DataBits XONChar XOFFChar "
                   "XONLimDiv XOFFLimDiv FlowControl StripNullChars EventChar RTOCharDelayTime "
                   "RTOExtraDelayTime ClusterSize RxQueueSize "
                   "TxQueueSize WTOCharDelayTime WTOExtraDelayTime XTOAuto RTSState DTRState "
                   "BREAKState ErrorNoise Active")
        .split(QLatin1Char(' '));
} // namespace

// All tests share one INI file in a temporary directory, set as Registry's file by
// setFileOverride. init deletes the file before each test, so each test starts with nothing
// stored.
class TestSerialSettings : public QObject {
    Q_OBJECT

private:
    // Lives as long as the test object, so the INI path stays valid for every test.
    QTemporaryDir m_dir;
    QString m_iniPath;

    // Stores the port's settings under section through a Registry, then reads the file back raw
    // with QSettings to see exactly what was written.
    QVariantMap storedComms(TSerialPortNG& port, const QString& section)
    {
        {
            Registry registry;
            port.StoreSettings(registry, section);
        }
        QSettings raw(m_iniPath, QSettings::IniFormat);
        raw.beginGroup(section);
        QVariantMap values;
        for (const QString& key : raw.childKeys())
            values.insert(key, raw.value(key));
        return values;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_iniPath = m_dir.filePath(QStringLiteral("registry.ini"));
        // From here on, every Registry in these tests reads and writes the temporary file.
        Registry::setFileOverride(m_iniPath);
    }
    void init() { QFile::remove(m_iniPath); }
    // Resets the override once all tests have run.
    void cleanupTestCase() { Registry::setFileOverride(QString()); }

    // --- settings in the registry ----------------------------------------------

    void storeWritesTheCommsValues()
    {
        Pty pty;
        TSerialPortNG port;
        const QVariantMap defaults = storedComms(port, "Comms");
        // The stored keys must be exactly the 27 names. The list is sorted for the comparison
        // because QVariantMap keys come out sorted.
        QCOMPARE(QStringList(defaults.keys()), [] {
            QStringList sorted = kCommsNames;
            sorted.sort();
            return sorted;
        }());
        // The defaults of a fresh port; every one is stored as text.
        const QVariantMap expected = {{"CommPort", "COM2"},
                                      {"BaudRate", "38400"},
                                      {"ParityType", "0"},
                                      {"StopBits", "0"},
                                      {"DataBits", "8"},
                                      {"FlowControl", "0"},
                                      {"XONChar", QString(QChar(0x11))},
                                      {"XOFFChar", QString(QChar(0x13))},
                                      {"RTOCharDelayTime", "43"},
                                      {"RTOExtraDelayTime", "250"},
                                      {"ClusterSize", "3072"},
                                      {"WTOCharDelayTime", "43"},
                                      {"WTOExtraDelayTime", "250"},
                                      {"ErrorNoise", "255"},
                                      {"StripNullChars", "0"},
                                      {"Active", "0"}};
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            // Each value must be stored as a string, not as a number.
            QCOMPARE(defaults.value(it.key()).typeId(), QMetaType::QString);
            QCOMPARE(defaults.value(it.key()).toString(), it.value().toString());
        }

        openOn(port, pty);
        // Once the port is open, Active is stored as "1".
        QCOMPARE(storedComms(port, "Comms").value("Active").toString(), QStringLiteral("1"));
    }

    // Each of the 27 values is set away from its default and stored. The values are then loaded
    // into a fresh port, stored again under another section, and the two maps are compared whole.
    void everyValueRoundTrips()
    {
        TSerialPortNG port;
        port.setCommPort(QStringLiteral("COM7"));
        port.setBaudRate(9600);
        port.setParityType(3);
        port.setParityErrorChar('#');
        port.setParityErrorReplacement(true);
        port.setStopBits(2);
        port.setDataBits(7);
        port.setXONChar('\x01');
        port.setXOFFChar('\0');
        port.setXONLimDiv(50);
        port.setXOFFLimDiv(20);
        port.setFlowControl(2);
        port.setStripNullChars(true);
        port.setEventChar('\r');
        port.setRTOCharDelayTime(100);
        port.setRTOExtraDelayTime(80);
        port.setClusterSize(512);
        port.setRxQueueSize(1000);
        port.setTxQueueSize(2000);
        port.setWTOCharDelayTime(90);
        port.setWTOExtraDelayTime(70);
        port.setXTOAuto(true);
        port.setRTSState(false);
        port.setDTRState(false);
        port.setBREAKState(true);
        port.setErrorNoise(3);
        const QVariantMap stored = storedComms(port, "Comms");

        TSerialPortNG loaded;
        {
            Registry registry;
            loaded.LoadSettings(registry, "Comms");
        }
        QCOMPARE(storedComms(loaded, "Again"), stored);
        QCOMPARE(loaded.XOFFChar(), '\0');
        QCOMPARE(loaded.ParityType(), 3);
    }

    // Each row stores raw values, loads them into a port with the defaults
    // (CommPort set to COM9 first) and compares what the port stores again.
    void loadKeepsWhatDoesNotRead_data()
    {
        // raw is written straight into the INI file. expected lists only the keys to check after
        // loading.
        QTest::addColumn<QVariantMap>("raw");
        QTest::addColumn<QVariantMap>("expected");
        QTest::newRow("missing CommPort gives COM2")
            << QVariantMap{{"BaudRate", "9600"}}
            << QVariantMap{{"CommPort", "COM2"}, {"BaudRate", "9600"}};
        // Each value that cannot be read keeps its default without stopping the others: ErrorNoise
        // "7" still loads.
        QTest::newRow("not numbers, out of range, not one character")
            << QVariantMap{{"CommPort", "COM5"}, {"BaudRate", "fast"}, {"DataBits", "12"},
                           {"ParityType", "9"},  {"XONChar", "ab"},    {"ClusterSize", ""},
                           {"ErrorNoise", "7"}}
            << QVariantMap{{"CommPort", "COM5"},
                           {"BaudRate", "38400"},
                           {"DataBits", "8"},
                           {"ParityType", "0"},
                           {"XONChar", QString(QChar(0x11))},
                           {"ClusterSize", "3072"},
                           {"ErrorNoise", "7"}};
        // Values written as QByteArray fail one by one. CommPort then keeps the COM9 set before
        // loading, whereas the first row's missing CommPort yields COM2.
        QTest::newRow("value of another type fails alone")
            << QVariantMap{{"CommPort", QByteArray("COM5")},
                           {"ClusterSize", QByteArray("64")},
                           {"ErrorNoise", "7"}}
            << QVariantMap{{"CommPort", "COM9"}, {"ClusterSize", "3072"}, {"ErrorNoise", "7"}};
        // Integers are read with "$" and "0x" as hexadecimal: $2580 is 9600 and 0x40 is 64.
        QTest::newRow("integers by the registry's rule")
            << QVariantMap{{"BaudRate", "$2580"}, {"ClusterSize", "0x40"}, {"XTOAuto", "1"}}
            << QVariantMap{{"BaudRate", "9600"}, {"ClusterSize", "64"}, {"XTOAuto", "1"}};
    }
    void loadKeepsWhatDoesNotRead()
    {
        QFETCH(QVariantMap, raw);
        QFETCH(QVariantMap, expected);
        {
            QSettings settings(m_iniPath, QSettings::IniFormat);
            for (auto it = raw.begin(); it != raw.end(); ++it)
                settings.setValue("Comms/" + it.key(), it.value());
        }
        TSerialPortNG port;
        // COM9 is set first, so the rows can tell a kept value from a default.
        port.setCommPort(QStringLiteral("COM9"));
        {
            Registry registry;
            port.LoadSettings(registry, "Comms");
        }
        const QVariantMap after = storedComms(port, "After");
        // Only the keys in expected are compared; all other stored values are ignored.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(after.value(it.key()).toString(), it.value().toString());
    }

    void loadOpensWhenActiveWasStored_data()
    {
        QTest::addColumn<QString>("active");
        QTest::addColumn<bool>("realPort");
        QTest::addColumn<bool>("expected");
        QTest::newRow("\"1\" opens") << "1" << true << true;
        QTest::newRow("\"0\" stays closed") << "0" << true << false;
        QTest::newRow("missing stays closed") << QString() << true << false;
        QTest::newRow("\"1\" on a missing device, silently") << "1" << false << false;
    }
    void loadOpensWhenActiveWasStored()
    {
        QFETCH(QString, active);
        QFETCH(bool, realPort);
        QFETCH(bool, expected);
        Pty pty;
        {
            QSettings settings(m_iniPath, QSettings::IniFormat);
            settings.setValue("Comms/CommPort",
                              realPort ? pty.path() : QStringLiteral("/dev/does-not-exist-42"));
            // A null string leaves the Active key out of the file entirely.
            if (!active.isNull())
                settings.setValue("Comms/Active", active);
        }
        TSerialPortNG port;
        {
            Registry registry;
            port.LoadSettings(registry, "Comms");
        }
        // Only a stored "1" on a device that opens leaves the port active after loading.
        QCOMPARE(port.Active(), expected);
    }
};

QTEST_GUILESS_MAIN(TestSerialSettings)
#include "tst_serialport_settings.moc"
