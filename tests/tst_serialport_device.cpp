// The serial port against a real pseudo-terminal: opening, a device that
// cannot be opened or goes away, the settings as they reach the line, and
// the list of ports present.

#include "PortRecorder.h"
#include "SerialPortNG.h"
#include "TestPty.h"

#include <QtTest>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// Most tests open the port on a Pty through openOn. The failure cases instead name a device with
// setCommPort and setActive.
class TestSerialDevice : public QObject {
    Q_OBJECT

private slots:
    // --- opening and losing the device -------------------------------------

    void portThatCannotOpenStaysInactive_data()
    {
        // Rows: a path that does not exist, a name in another system's style, a device that is not
        // a terminal, and "busy", which the test replaces with the path of a pty another port
        // already holds open.
        QTest::addColumn<QString>("name");
        QTest::newRow("missing device") << "/dev/does-not-exist-42";
        QTest::newRow("name of another system") << "COM2";
        QTest::newRow("not a terminal") << "/dev/null";
        QTest::newRow("busy") << "busy";
    }
    void portThatCannotOpenStaysInactive()
    {
        QFETCH(QString, name);
        Pty pty;
        TSerialPortNG holder;
        // holder keeps the pty open for the rest of the slot, so the second port meets a busy
        // device.
        if (name == "busy") {
            openOn(holder, pty);
            QVERIFY(holder.Active());
            name = pty.path();
        }
        Recorder rec;
        TSerialPortNG port;
        rec.attach(port);
        port.setCommPort(name);
        port.setActive(true);
        QVERIFY(!port.Active());
        port.SendText("ID\r"); // cannot start: no completion
        QTest::qWait(300);
        // A port that never opened reports no write completion.
        QVERIFY(rec.writes.isEmpty());
    }

    void commPortChangeReopens()
    {
        Pty first;
        Pty second;
        Recorder rec;
        TSerialPortNG port;
        rec.attach(port);
        openOn(port, first);
        // Renaming while open reopens on the new path: the port stays active and only the second
        // pty's data arrives.
        port.setCommPort(second.path());
        QVERIFY(port.Active());
        first.send("old\r");
        second.send("new\r");
        QTRY_COMPARE_WITH_TIMEOUT(rec.blocks.size(), 1, 2000);
        // After another 400 ms, the joined data still holds nothing from the first pty.
        QTest::qWait(400);
        QCOMPARE(rec.joined(), QByteArray("new\r"));

        // When the reopen fails, the port is left closed.
        port.setCommPort(QStringLiteral("/dev/does-not-exist-42"));
        QVERIFY(!port.Active());
        port.setCommPort(first.path()); // closed: records the name only
        QVERIFY(!port.Active());
    }

    void vanishedDeviceClosesCleanly()
    {
        // Kept in a unique_ptr so a fresh pty can replace it later in the same test.
        auto pty = std::make_unique<Pty>();
        Recorder rec;
        TSerialPortNG port;
        rec.attach(port);
        openOn(port, *pty);
        pty->send("ABC");
        QTest::qWait(50);
        pty->closeMaster(); // as a pulled USB adapter

        QTRY_VERIFY_WITH_TIMEOUT(!port.Active(), 1000);
        // Bytes received before the device went away are still delivered.
        QTRY_COMPARE_WITH_TIMEOUT(rec.joined(), QByteArray("ABC"), 1000);
        // The CPU time used over one idle second must stay under 0.3 s, so the port does not keep
        // polling the lost device.
        const double cpuBefore = cpuSeconds();
        QTest::qWait(1000);
        const double cpu = cpuSeconds() - cpuBefore;
        QVERIFY2(cpu < 0.3, qPrintable(QString::number(cpu)));
        QVERIFY(!port.Active());
        port.SendText("ID\r");

        // The same port object opens again on a new pty, and new data is appended after the old
        // bytes.
        pty = std::make_unique<Pty>();
        openOn(port, *pty);
        QVERIFY(port.Active());
        pty->send("0\r");
        QTRY_COMPARE_WITH_TIMEOUT(rec.joined(), QByteArray("ABC0\r"), 2000);
        QCOMPARE(rec.writes, QList<int>());
    }

    // --- settings on the line ------------------------------------------------

    void settingsReachTheLine_data()
    {
        // Each row is added twice, once with the setting applied before opening and once while the
        // port is open.
        QTest::addColumn<bool>("beforeOpen");
        QTest::addColumn<PortAction>("apply");
        QTest::addColumn<TermiosCheck>("check");
        struct Row {
            const char* name;
            PortAction apply;
            TermiosCheck check;
        };
        // Each row pairs a setter with a predicate on the termios settings read back from the
        // slave side.
        const QList<Row> rows = {
            {"baud rate", [](TSerialPortNG& p) { p.setBaudRate(9600); },
             [](const termios& t) { return cfgetospeed(&t) == B9600; }},
            {"two stop bits", [](TSerialPortNG& p) { p.setStopBits(2); },
             [](const termios& t) { return (t.c_cflag & CSTOPB) != 0; }},
            {"RTS/CTS", [](TSerialPortNG& p) { p.setFlowControl(1); },
             [](const termios& t) { return (t.c_cflag & CRTSCTS) != 0; }},
            {"XON/XOFF with own characters",
             [](TSerialPortNG& p) {
                 p.setFlowControl(2);
                 p.setXONChar('Q');
                 p.setXOFFChar('S');
             },
             [](const termios& t) {
                 return (t.c_iflag & IXON) && (t.c_iflag & IXOFF) && t.c_cc[VSTART] == 'Q' &&
                        t.c_cc[VSTOP] == 'S';
             }},
            {"characters survive later changes",
             [](TSerialPortNG& p) {
                 // The XON character is set first and other settings follow; the check shows that
                 // the later changes do not reset VSTART.
                 p.setXONChar('Q');
                 p.setParityType(1);
                 p.setBaudRate(19200);
             },
             [](const termios& t) { return t.c_cc[VSTART] == 'Q' && cfgetospeed(&t) == B19200; }},
            {"parity errors marked",
             [](TSerialPortNG& p) {
                 // Marking needs PARMRK and INPCK set with IGNPAR clear.
                 p.setParityErrorReplacement(true);
                 p.setParityType(2);
             },
             [](const termios& t) {
                 return (t.c_iflag & PARMRK) && (t.c_iflag & INPCK) && !(t.c_iflag & IGNPAR);
             }},
            {"parity marking off again",
             [](TSerialPortNG& p) {
                 // Turning replacement on and then off again must leave both PARMRK and INPCK
                 // cleared.
                 p.setParityErrorReplacement(true);
                 p.setParityErrorReplacement(false);
             },
             [](const termios& t) { return !(t.c_iflag & (PARMRK | INPCK)); }},
        };
        for (const Row& r : rows) {
            QTest::addRow("%s, set before opening", r.name) << true << r.apply << r.check;
            QTest::addRow("%s, set while open", r.name) << false << r.apply << r.check;
        }
    }
    void settingsReachTheLine()
    {
        QFETCH(bool, beforeOpen);
        QFETCH(PortAction, apply);
        QFETCH(TermiosCheck, check);
        Pty pty;
        TSerialPortNG port;
        if (beforeOpen)
            apply(port);
        openOn(port, pty);
        QVERIFY(port.Active());
        if (!beforeOpen)
            apply(port);
        // The check reads what the line really has, not what the port object holds.
        QVERIFY(check(pty.slaveTermios()));
    }

    void portListAddsOpenableNamesOnce()
    {
        // The entry is not a device name; it checks that FillPortList keeps entries already in the
        // list.
        QStringList names = {QStringLiteral("KEEP-ME")};
        TSerialPortNG::FillPortList(names);
        const QStringList first = names;
        QVERIFY(names.contains(QStringLiteral("KEEP-ME")));
        // Each added name must exist, either as given or under /dev.
        for (const QString& n : names.mid(1))
            QVERIFY2(QFileInfo::exists(n.contains('/') ? n : QStringLiteral("/dev/") + n),
                     qPrintable(n));
        // The first added name is upper-cased and the list filled again. The size must not grow,
        // so a name differing only in case counts as already present.
        if (names.size() > 1)
            names[1] = names[1].toUpper();
        TSerialPortNG::FillPortList(names);
        QCOMPARE(names.size(), first.size());
    }
};

QTEST_GUILESS_MAIN(TestSerialDevice)
#include "tst_serialport_device.moc"
