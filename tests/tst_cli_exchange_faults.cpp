// The exchanges both front ends share (a slot read, the coefficients and the
// correction table, read and sent), run by morvane-cli against the simulated
// instrument under line faults: two replies in one burst, garbled numbers,
// refusals and silence. Nothing is made up: a run either gives what a
// fault-free run gives, or fails with words, a non-zero status and no
// result on stdout.
#include "CliRun.h"
#include "SerialPortNG.h"

#include <QtTest>

namespace {

// The instrument every run meets: 9 entries in memory slot 3, a correction
// table of two rows and the probe serial number 2006.
void prepare(CliFixture& fx)
{
    fx.sim.withInstrument([](SimInstrument& i) {
        i.fillMemorySlot(3, 9);
        i.respond("E1 2 0 100.000 0.050");
        i.respond("E1 2 1 200.000 -0.030");
        i.respond("S!");
        i.respond("2006");
    });
}

} // namespace

class TestCliExchangeFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exchangeUnderFault_data();
    void exchangeUnderFault();
    void fileLinesAndNumbers_data();
    void fileLinesAndNumbers();
    void portUnderTwoNames();
};

void TestCliExchangeFaults::initTestCase()
{
    QLocale::setDefault(QLocale::c());
}

void TestCliExchangeFaults::exchangeUnderFault_data()
{
    QTest::addColumn<int>("fault");
    // The fault starts with the reply to the command after this one; empty: at once.
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");  // on stderr
    QTest::addColumn<QStringList>("sent"); // empty: not checked

    const QStringList memory{"memory", "read", "3"};
    const QStringList coefRead{"coef", "read"};
    const QStringList tableRead{"table", "read"};
    const int two = int(Fault::TwoReplies);
    const int garbled = int(Fault::Garbled);
    const int refused = int(Fault::BadStatus);
    const int silent = int(Fault::NoReply);

    // Each reply twice in one burst: the second copy answers nothing.
    QTest::newRow("memory read, two replies")
        << two << QByteArray() << memory << 0 << "Slot 3 read: 2 of 2 blocks, 9 entries received."
        << QStringList{"LM", "DU 3 1 8", "DU 3 9 1", "LO"};
    QTest::newRow("coef read, two replies")
        << two << QByteArray() << coefRead << 0 << "" << QStringList{"X@", "Y@", "Z@", "R@", "LO"};
    QTest::newRow("table read, two replies")
        << two << QByteArray() << tableRead << 0 << "" << QStringList{"LI", "LO"};

    // A field that is not a number is an error, never a number.
    QTest::newRow("memory count garbled")
        << garbled << QByteArray() << QStringList{"memory", "list"} << 5
        << "'2O' is not a valid integer value" << QStringList{"LM", "LO"};
    QTest::newRow("memory block garbled")
        << garbled << QByteArray("LM") << memory << 5 << "is not a valid floating point value"
        << QStringList{"LM", "DU 3 1 8", "LO"};
    QTest::newRow("coef read garbled")
        << garbled << QByteArray() << coefRead << 5 << "is not a valid floating point value"
        << QStringList{"X@", "LO"};
    QTest::newRow("Rt0 garbled") << garbled << QByteArray("Z@") << coefRead << 5
                                 << "is not a valid floating point value" << QStringList{};
    QTest::newRow("probe serial garbled")
        << garbled << QByteArray() << QStringList{"probe", "serial"} << 5
        << "is not a valid integer value" << QStringList{"S@", "LO"};
    QTest::newRow("table read garbled")
        << garbled << QByteArray() << tableRead << 5 << "is not a valid floating point value"
        << QStringList{"LI", "LO"};

    // Refusals.
    QTest::newRow("memory read refused") << refused << QByteArray() << memory << 5
                                         << "refused \"LM\": status 1" << QStringList{"LM", "LO"};
    QTest::newRow("coef read refused")
        << refused << QByteArray() << coefRead << 5 << "the instrument refused \"X@\""
        << QStringList{"X@", "LO"};
    QTest::newRow("coef send, every line refused")
        << refused << QByteArray() << QStringList{"coef", "send", "COEF"} << 5
        << "Upload stopped after line 1 of 9: the instrument refused line 1 (X!) with status 1. "
           "The instrument acknowledged no line of it."
        << QStringList{"X!", "LO"};
    QTest::newRow("coef send, line 4 refused")
        << refused << QByteArray("Y!") << QStringList{"coef", "send", "COEF"} << 5
        << "Upload stopped after line 4 of 9: the instrument refused line 4 (B = -5.7750E-07) "
           "with status 1. The last line the instrument acknowledged was line 3 of 9 (Y!)"
        << QStringList{"X!", "3.9083E-03", "Y!", "-5.7750E-07", "LO"};
    QTest::newRow("table send refused")
        << refused << QByteArray() << QStringList{"table", "send", "TABLE"} << 5
        << "Send stopped at row 1 of 2" << QStringList{"E1 2 0   100.000     0.000", "LO"};

    // Silence.
    QTest::newRow("memory block silent")
        << silent << QByteArray("DU 3 1 8") << memory << 4 << "did not answer \"DU 3 9 1\""
        << QStringList{"LM", "DU 3 1 8", "DU 3 9 1", "LO"};
    QTest::newRow("coef read silent")
        << silent << QByteArray("Y@") << coefRead << 4 << "did not answer \"Z@\"" << QStringList{};
}

// Run under the fault and once without it: a run that succeeds prints what the
// fault-free run prints; one that fails prints nothing on stdout.
void TestCliExchangeFaults::exchangeUnderFault()
{
    QFETCH(int, fault);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QStringList, sent);

    CliFixture fx;
    QVERIFY(fx.started);
    prepare(fx);
    const QString coef =
        fx.writeFile("coef.txt", "3.9083E-03\r\n-5.7750E-07\r\n-4.1830E-12\r\n100.002100\r\n");
    const QString table = fx.writeFile("table.txt", "100 0\r\n200 5\r\n");
    args.replaceInStrings(QStringLiteral("COEF"), coef);
    args.replaceInStrings(QStringLiteral("TABLE"), table);

    CliRun clean;
    if (status == 0) {
        CliFixture reference;
        QVERIFY(reference.started);
        prepare(reference);
        clean = reference.run(args, 60000);
        QCOMPARE(clean.status, 0);
    }

    if (after.isEmpty())
        fx.sim.setFault(Fault(fault));
    else
        fx.faultAfter([after](const QByteArray& line) { return line == after; }, Fault(fault));
    const CliRun run = fx.run(args, 60000);
    QVERIFY2(run.status == status,
             qPrintable(QStringLiteral("status %1: %2").arg(run.status).arg(run.err)));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    if (status == 0)
        QCOMPARE(run.out, clean.out);
    else
        QVERIFY2(run.out.isEmpty() || args.first() == QLatin1String("memory"), qPrintable(run.out));
    if (!sent.isEmpty())
        QTRY_COMPARE(fx.commands(), sent);
}

// What files give the instrument: CR, LF and CR LF all end a line, and a
// number goes out as it was checked (or the file sends nothing).
void TestCliExchangeFaults::fileLinesAndNumbers_data()
{
    QTest::addColumn<QStringList>("args"); // FILE: the file below
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("sent");

    const QStringList table{"table", "send", "FILE"};
    const QStringList probe{"probe", "send", "FILE"};
    const QStringList coef{"coef", "send", "FILE"};
    const QStringList twoRows{"E1 2 0   100.000     0.000", "E1 2 1   200.000     5.000", "LO"};
    QTest::newRow("table, CR only") << table << QByteArray("100 0\r200 5\r") << 0 << "" << twoRows;
    QTest::newRow("table, LF only") << table << QByteArray("100 0\n200 5\n") << 0 << "" << twoRows;
    QTest::newRow("table, mixed") << table << QByteArray("100 0\r\n200 5\r") << 0 << "" << twoRows;
    QTest::newRow("probe, CR only")
        << probe << QByteArray("100 0\r200 5") << 0 << ""
        << QStringList{"E2 2 0   100.000     0.000", "E2 2 1   200.000     5.000", "LO"};
    QTest::newRow("coef, CR only, blanks around")
        << coef << QByteArray("1\r 2 \r3  \r4") << 0 << ""
        << QStringList{"X!", "1", "Y!", "2", "Z!", "3", "R!", "4", "&R", "LO"};
    QTest::newRow("coef beyond a float")
        << coef << QByteArray("1\r\n1e39\r\n3\r\n4\r\n") << 2
        << "line 2 (B) is \"1e39\", not a number that the instrument holds" << QStringList{};
    QTest::newRow("coef beyond a float, a double")
        << coef << QByteArray("1\r\n2\r\n1e308\r\n4\r\n") << 2 << "line 3 (C) is \"1e308\""
        << QStringList{};
    QTest::newRow("coef with a no-break space")
        << coef << QByteArray("1\r\n2\r\n3\r\n4\xa0\r\n") << 2
        << "line 4 (Rt0) is \"4<U+00A0>\", not a number" << QStringList{};
    QTest::newRow("coef not a number")
        << coef << QByteArray("3.9083E-03\r\n-5.7750E-07\r\nabc\r\n100.002100\r\n") << 2
        << "line 3 (C) is \"abc\", not a number that the instrument holds (a 32-bit float). "
           "Nothing was sent."
        << QStringList{};
}

void TestCliExchangeFaults::fileLinesAndNumbers()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, file);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QStringList, sent);
    CliFixture fx;
    QVERIFY(fx.started);
    const QString name = fx.writeFile("file.txt", file);
    QVERIFY(!name.isEmpty());
    args.replaceInStrings(QStringLiteral("FILE"), name);
    const CliRun run = fx.run(args, 60000);
    QVERIFY2(run.status == status, qPrintable(run.err));
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    if (sent.isEmpty())
        QVERIFY(fx.commands().isEmpty());
    else
        QTRY_COMPARE(fx.commands(), sent);
}

// One device under two names: the command line given a link to the port the
// panel holds finds it busy, as it does under the port's own name.
void TestCliExchangeFaults::portUnderTwoNames()
{
    CliFixture fx;
    QVERIFY(fx.started);
    const QString link = fx.dir.filePath(QStringLiteral("instrument"));
    QVERIFY(QFile::link(fx.sim.portName(), link));
    TSerialPortNG holder;
    holder.setCommPort(fx.sim.portName());
    holder.setActive(true);
    QVERIFY(holder.Active());

    const CliRun run = fx.run({"--port", link, "id"});
    QCOMPARE(run.status, 3);
    QVERIFY2(run.err.contains("busy"), qPrintable(run.err));
    QVERIFY(fx.commands().isEmpty());

    // Held under the link's name, the port's own name is busy too.
    holder.setActive(false);
    holder.setCommPort(link);
    holder.setActive(true);
    QVERIFY(holder.Active());
    const CliRun direct = fx.run({"--port", fx.sim.portName(), "id"});
    QCOMPARE(direct.status, 3);
    QVERIFY(fx.commands().isEmpty());
}

QTEST_GUILESS_MAIN(TestCliExchangeFaults)
#include "tst_cli_exchange_faults.moc"
