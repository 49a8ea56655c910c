// The "SU" reply as named values, the one decoding both front ends use: the
// codes packed two to a field, the units that depend on the model and the
// governing sensor, and codes outside their lists.
#include "Errors.h"
#include "InstrumentSettings.h"

#include <QtTest>

class TestInstrumentSettings : public QObject {
    Q_OBJECT
private slots:
    void namedValues_data();
    void namedValues();
    void shortReplyFails();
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

QTEST_GUILESS_MAIN(TestInstrumentSettings)
#include "tst_instrument_settings.moc"
