// The "SU" reply as named values, the one decoding both front ends use: the
// codes packed two to a field, the units that depend on the model and the
// governing sensor, and codes outside their lists; the setting commands built
// beside it.
#include "Errors.h"
#include "InstrumentSettings.h"

#include <QtTest>

class TestInstrumentSettings : public QObject {
    Q_OBJECT
private slots:
    void namedValues_data();
    void namedValues();
    void shortReplyFails();
    void settingCommands_data();
    void settingCommands();
};

void TestInstrumentSettings::namedValues_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("values"); // name=value, blank-separated

    // Field 4: sensor B * 256 + sensor A; field 5 the same for CJC.
    QTest::newRow("QZ7732 input B, thermocouple J")
        << 0 << "0,1,1,1,1025,513,1,3,0,2,0"
        << "input=B sensorA=R sensorB=J cjcA=PT100A cjcB=PT100B units=\u00B0C resolution=HI "
           "coefficients=AB corrections=B";
    QTest::newRow("QZ7732 thermocouple, units 0 are uV")
        << 0 << "0,1,0,0,7,0,0,0,0,0,0"
        << "input=A sensorA=K sensorB=Pt100 cjcA=Internal cjcB=Internal units=uV "
           "resolution=LO coefficients=OFF corrections=OFF";
    QTest::newRow("QZ7731 always ohms")
        << 1 << "0,1,0,0,7,0,0,0,0,0,0"
        << "input=A sensorA=K sensorB=Pt100 cjcA=Internal cjcB=Internal units=Ohms "
           "resolution=LO coefficients=OFF corrections=OFF";
    QTest::newRow("codes outside their lists")
        << 0 << "0,1,4,5,9,4,2,4,0,-1,0"
        << "input=A-B sensorA=N sensorB=Pt100 cjcA=4 cjcB=Internal units=4 resolution=2 "
           "coefficients=4 corrections=-1";
}

void TestInstrumentSettings::namedValues()
{
    QFETCH(int, model);
    QFETCH(QString, reply);
    QFETCH(QString, values);
    InstrumentState state;
    state.ModelIndex = model;
    DecodeSetupReply(reply.split(','), state);
    QCOMPARE(state.ModelIndex, model);
    QStringList named;
    for (const auto& value : SetupValues(state))
        named << value.first + '=' + value.second;
    QCOMPARE(named.join(' '), values);
}

void TestInstrumentSettings::shortReplyFails()
{
    InstrumentState state;
    QVERIFY_THROWS_EXCEPTION(ConversionError,
                             DecodeSetupReply(QString("0,1,1,1,1,1,1,1,1,1").split(','), state));
    QVERIFY_THROWS_EXCEPTION(ConversionError,
                             DecodeSetupReply(QString("0,1,1,x,1,1,1,1,1,1,1").split(','), state));
}

void TestInstrumentSettings::settingCommands_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("command");

    QTest::newRow("input A") << InputCommand(0) << "IN A";
    QTest::newRow("input B") << InputCommand(1) << "IN B";
    QTest::newRow("input A-B") << InputCommand(2) << "IN A-B";
    QTest::newRow("input none chosen") << InputCommand(-1) << "IN A-B";
    // The first units: millivolts only for a thermocouple on a QZ7732.
    QTest::newRow("QZ7732 Pt100 ohms") << UnitsCommand(0, UnitsInVolts(0, 0)) << "UN OH";
    QTest::newRow("QZ7732 thermocouple") << UnitsCommand(0, UnitsInVolts(0, 7)) << "UN mV";
    QTest::newRow("QZ7731 thermocouple code") << UnitsCommand(0, UnitsInVolts(1, 7)) << "UN OH";
    QTest::newRow("Celsius") << UnitsCommand(1, true) << "UN C";
    QTest::newRow("Kelvin") << UnitsCommand(2, false) << "UN K";
    QTest::newRow("Fahrenheit") << UnitsCommand(3, false) << "UN F";
    QTest::newRow("units none chosen") << UnitsCommand(-1, false) << "UN F";
    QTest::newRow("sensor Pt100") << SensorCommand(0) << "SE PRT";
    QTest::newRow("sensor K") << SensorCommand(7) << "SE K";
    QTest::newRow("sensor other") << SensorCommand(8) << "SE N";
    QTest::newRow("coefficients off") << ModeCommand("CM ", 0) << "CM OFF";
    QTest::newRow("corrections other") << ModeCommand("CO ", 7) << "CO AB";
}

// The setting commands every front end sends, by list index or code.
void TestInstrumentSettings::settingCommands()
{
    QFETCH(QString, built);
    QFETCH(QString, command);
    QCOMPARE(built, command);
}

QTEST_GUILESS_MAIN(TestInstrumentSettings)
#include "tst_instrument_settings.moc"
