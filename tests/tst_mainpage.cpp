// The Main page against a recording host: the "ID" and "SU" decoding, the
// page synchronisation and the setting commands of the selectors.
#include "AccessibleText.h"
#include "Errors.h"
#include "InstrumentSettings.h"
#include "LivePageDoubles.h"
#include "MainPage.h"
#include "TestDoubles.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// The traced fields: units 2, input 1 (B), 1025 = 4 * 256 + 1 gives sensor A code 1 and sensor B
// code 4, resolution 1, coefficients 3 and corrections 2, as setupExample's valuesOf check
// expects.
const QString kSuExample = QStringLiteral("0 0 2 1 1025 0 1 3 0 2 0");

struct Fixture {
    FakeHost host;
    // Handed the host's event list, so the 100 ms pauses land as "sleep 100" between the commands
    // they separate, and tests check both order and pauses in one list.
    EventClock clock{host.events};
    ScopedClock scopedClock{&clock};
    RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs{&dialogs};
    // Declared last: built after the clock and dialogs are installed, destroyed before they are
    // removed.
    MainPage page{host};

    // Synchronisations the window ran.
    int synchronisations = 0;
    template <typename T = QWidget> T* find(const QString& name)
    {
        return page.findChild<T*>(name);
    }
    QComboBox* combo(const QString& name) { return find<QComboBox>(name); }
    QString labelText(const QString& name) { return find<QLabel>(name)->text(); }
    // An "SU" reply as the instrument object decodes it, then the window's
    // page synchronisation that it sets off.
    void decodeSetup(const QString& reply)
    {
        // The reply sets host.state but not ModelIndex; tests that need another model set it on
        // host.state first.
        DecodeSetupReply(fieldsOf(reply), host.state);
        page.showInstrumentState();
        ++synchronisations;
    }
    // What the user does: picks an item of a selector's list.
    void pick(const QString& selector, int index)
    {
        QComboBox* box = combo(selector);
        box->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt sends only for user picks, so
        // the signal is raised here to act as the user.
        emit box->activated(index);
    }
};

QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The fill colour of a box, invalid when it paints no background of its own.
QColor fillOf(const QWidget* box)
{
    // Compares a box's own fill colour; a box that does not fill its background yields an invalid
    // colour, which no expected colour equals.
    return box->autoFillBackground() ? box->palette().color(QPalette::Window) : QColor();
}

QColor btnFace()
{
    // The active button colour from the application palette: the fill of a group that can be used.
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

const QColor kActiveBorder(0xb4, 0xb4, 0xb4);

// The order of the expected lists in the checks: model, units, input, sensors A and B, CJC A and
// B, resolution, coefficient mode, correction mode.
QList<int32_t> valuesOf(const InstrumentState& s)
{
    return {s.ModelIndex, s.Units, s.Input,      s.SensorA,   s.SensorB,
            s.CJCA,       s.CJCB,  s.Resolution, s.CoeffMode, s.CorrMode};
}

} // namespace

class TestMainPage : public QObject {
    Q_OBJECT

private slots:
    void designStateUntilFirstSync();
    void setupExample_data();
    void setupExample();
    void inputSelectsChannelAndSensor_data();
    void inputSelectsChannelAndSensor();
    void codesOutsideTheLists();
    void selectorSendsCommandThenSetup_data();
    void selectorSendsCommandThenSetup();
    void unitsCommand_data();
    void unitsCommand();
    void typingInSelectorSendsByMatchingItem_data();
    void typingInSelectorSendsByMatchingItem();
    void strayTextSendsNothing_data();
    void strayTextSendsNothing();
    void leavingSelectorSendsNothing();
    void syncFromCodeSendsNoSetting();
    void buttons();
    void readingSaysUnitAndAge();
};

void TestMainPage::designStateUntilFirstSync()
{
    Fixture f;
    // Before any "SU" several selectors have no selected item yet show a text, and all of them are
    // editable with the same geometry and row height.
    const struct {
        const char* name;
        int index;
        QString text;
    } selectors[] = {
        {"cbSensorA", -1, "R"},    {"cbSensorB", -1, "R"},    {"cbUnits", -1, "\u00B0C"},
        {"cbCoeffA", -1, "OFF"},   {"cbCorrA", -1, "OFF"},    {"cbInput", 1, "B"},
        {"cbResolution", 1, "HI"}, {"cbCJCA", 0, "Internal"}, {"cbCJCB", 0, "Internal"},
    };
    for (const auto& s : selectors) {
        QComboBox* box = f.combo(QString::fromLatin1(s.name));
        QVERIFY2(box, s.name);
        QCOMPARE(box->currentIndex(), s.index);
        QCOMPARE(box->currentText(), s.text);
        QVERIFY(box->isEditable());
        QCOMPARE(box->geometry(), QRect(0, 21, 89, 28));
        QCOMPARE(box->view()->sizeHintForRow(0), 20);
    }
    // The design list has five units; after a setup reply the list is rebuilt with four, the first
    // depending on model and sensor.
    QCOMPARE(itemsOf(f.combo("cbUnits")), QStringList({"Ohms", "mV", "\u00B0C", "K", "\u00B0F"}));

    auto* gbA = f.find<QGroupBox>("gbA");
    auto* gbB = f.find<QGroupBox>("gbB");
    QVERIFY(gbA->isEnabled());
    QVERIFY(!gbB->isEnabled());
    // Both channel groups start with the button colour even though only channel A is enabled.
    QCOMPARE(fillOf(gbA), btnFace());
    QCOMPARE(fillOf(gbB), btnFace());
    for (const char* name : {"gbCJCA", "gbCJCB"}) {
        auto* box = f.find<QGroupBox>(name);
        QVERIFY(!box->isEnabled());
        // The CJC groups start disabled and show the border colour rather than the button colour.
        QCOMPARE(fillOf(box), kActiveBorder);
    }
    QVERIFY(f.find("gbSensorA")->isEnabled());
    QCOMPARE(f.labelText("lMV"), QString());
    QCOMPARE(f.labelText("lMVInfo"), QStringLiteral("No reading yet"));
    QCOMPARE(f.find<QLineEdit>("eAuto")->text(), QStringLiteral("10"));
    QVERIFY(!f.find<QCheckBox>("cbAuto")->isChecked());
    QVERIFY(f.host.events.isEmpty());
}

void TestMainPage::setupExample_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<bool>("sensorsSettable");
    QTest::addColumn<QString>("firstUnit");
    // Model 0 allows the sensors to be set and starts the units with "uV"; model 1 does not and
    // starts with "Ohms".
    QTest::newRow("QZ7732") << 0 << true << "uV";
    QTest::newRow("QZ7731") << 1 << false << "Ohms";
}

void TestMainPage::setupExample()
{
    QFETCH(int, model);
    QFETCH(bool, sensorsSettable);
    QFETCH(QString, firstUnit);
    Fixture f;
    f.host.state.ModelIndex = model;
    f.decodeSetup(kSuExample);

    // ModelIndex stays as set before decoding; the other nine come from the reply's fields.
    QCOMPARE(valuesOf(f.host.state), QList<int32_t>({model, 2, 1, 1, 4, 0, 0, 1, 3, 2}));
    QCOMPARE(f.combo("cbInput")->currentText(), QStringLiteral("B"));
    QVERIFY(!f.find("gbA")->isEnabled());
    QCOMPARE(fillOf(f.find("gbA")), kActiveBorder);
    QVERIFY(f.find("gbB")->isEnabled());
    QCOMPARE(fillOf(f.find("gbB")), btnFace());
    for (const char* name : {"gbSensorA", "gbSensorB"}) {
        QWidget* box = f.find(name);
        // isEnabledTo asks about the box itself, because the enclosing channel group may be
        // disabled, as gbA is with input B.
        QCOMPARE(box->isEnabledTo(box->parentWidget()), sensorsSettable);
        QCOMPARE(fillOf(box), sensorsSettable ? btnFace() : kActiveBorder);
    }
    // The CJC groups are shown only for the model whose sensors can be set.
    for (const char* name : {"gbCJCA", "gbCJCB"})
        QCOMPARE(!f.find(name)->isHidden(), sensorsSettable);
    QCOMPARE(f.combo("cbSensorA")->currentText(), QStringLiteral("R"));
    QCOMPARE(f.combo("cbSensorB")->currentText(), QStringLiteral("J"));
    QCOMPARE(itemsOf(f.combo("cbUnits")), QStringList({firstUnit, "\u00B0C", "Kelvin", "\u00B0F"}));
    // Index 2 of the rebuilt list is "Kelvin", which unitsText also reports.
    QCOMPARE(f.combo("cbUnits")->currentIndex(), 2);
    QCOMPARE(f.combo("cbResolution")->currentText(), QStringLiteral("HI"));
    QCOMPARE(f.combo("cbCoeffA")->currentText(), QStringLiteral("AB"));
    QCOMPARE(f.combo("cbCorrA")->currentText(), QStringLiteral("B"));
    QCOMPARE(f.combo("cbCJCA")->currentText(), QStringLiteral("Internal"));

    // What the other pages' labels show.
    QCOMPARE(f.synchronisations, 1);
    QCOMPARE(f.page.inputText(), QStringLiteral("B"));
    QCOMPARE(f.page.sensorText(), QStringLiteral("J"));
    QCOMPARE(f.page.unitsText(), QStringLiteral("Kelvin"));
    // Showing a state decoded from the instrument sends no command.
    QVERIFY(f.host.events.isEmpty());
}

void TestMainPage::inputSelectsChannelAndSensor_data()
{
    // Pt100 on channel A, type J on channel B, QZ7732.
    QTest::addColumn<int>("input");
    // -1 where no item of the input list is selected.
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("channelA");
    QTest::addColumn<QString>("inputLabel");
    QTest::addColumn<QString>("sensorLabel");
    QTest::addColumn<QString>("firstUnit");
    // 1024 = 4 * 256 + 0 puts sensor code 0 (Pt100) on channel A and code 4 (J) on B; the first
    // unit is "Ohms" for Pt100 and "uV" for J on model 0.
    QTest::newRow("A") << 0 << 0 << true << "A"
                       << "Pt100"
                       << "Ohms";
    QTest::newRow("B") << 1 << 1 << false << "B"
                       << "J"
                       << "uV";
    QTest::newRow("A-B") << 2 << 2 << true << "A-B"
                         << "Pt100"
                         << "Ohms";
    // Units follow channel B while the labels follow channel A.
    QTest::newRow("3") << 3 << -1 << true << "A-B"
                       << "Pt100"
                       << "uV";
    // Code -1 behaves like code 3: nothing selected, channel A enabled, labels "A-B", units from
    // channel B.
    QTest::newRow("-1") << -1 << -1 << true << "A-B"
                        << "Pt100"
                        << "uV";
}

void TestMainPage::inputSelectsChannelAndSensor()
{
    QFETCH(int, input);
    QFETCH(int, selected);
    QFETCH(bool, channelA);
    QFETCH(QString, inputLabel);
    QFETCH(QString, sensorLabel);
    QFETCH(QString, firstUnit);
    Fixture f;
    f.decodeSetup(QStringLiteral("0 0 0 %1 1024 0 0 0 0 0 0").arg(input));

    QCOMPARE(f.combo("cbInput")->currentIndex(), selected);
    QCOMPARE(f.find("gbA")->isEnabled(), channelA);
    QCOMPARE(f.find("gbB")->isEnabled(), !channelA);
    QCOMPARE(fillOf(f.find("gbA")), channelA ? btnFace() : kActiveBorder);
    QCOMPARE(fillOf(f.find("gbB")), channelA ? kActiveBorder : btnFace());
    QCOMPARE(f.page.inputText(), inputLabel);
    QCOMPARE(f.page.sensorText(), sensorLabel);
    QCOMPARE(f.combo("cbUnits")->itemText(0), firstUnit);
    QCOMPARE(f.page.unitsText(), firstUnit);
}

void TestMainPage::codesOutsideTheLists()
{
    Fixture f;
    // Units 4 of four items; field 4 = -1 (A -1, B 0); field 5 = 3 * 256 + 2.
    f.decodeSetup(QStringLiteral("0 0 4 0 -1 770 3 -1 0 9 0"));
    // A code outside a list is stored unchanged: units 4, sensor A -1, resolution 3, coefficient
    // mode -1 and correction mode 9.
    QCOMPARE(valuesOf(f.host.state), QList<int32_t>({0, 4, 0, -1, 0, 2, 3, 3, -1, 9}));
    for (const char* name : {"cbUnits", "cbSensorA", "cbResolution", "cbCoeffA", "cbCorrA"}) {
        // Such selectors select nothing and show no text, rather than keeping their last item.
        QCOMPARE(f.combo(name)->currentIndex(), -1);
        QCOMPARE(f.combo(name)->currentText(), QString());
    }
    QCOMPARE(f.combo("cbSensorB")->currentText(), QStringLiteral("Pt100"));
    QCOMPARE(f.combo("cbCJCA")->currentText(), QStringLiteral("PT100B"));
    QCOMPARE(f.combo("cbCJCB")->currentText(), QStringLiteral("Manual"));
    QCOMPARE(f.combo("cbUnits")->itemText(0), QStringLiteral("uV"));
    QCOMPARE(f.page.sensorText(), QStringLiteral("N"));
    QCOMPARE(f.page.unitsText(), QString());
}

void TestMainPage::selectorSendsCommandThenSetup_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("sent");
    // Every setting except the input waits 100 ms before asking for "SU"; the input command is
    // followed by "SU" at once.
    const QString pause = QStringLiteral("sleep 100");
    QTest::newRow("input A") << "cbInput" << 0 << QStringList({"IN A", "SU"});
    QTest::newRow("input B") << "cbInput" << 1 << QStringList({"IN B", "SU"});
    QTest::newRow("input A-B") << "cbInput" << 2 << QStringList({"IN A-B", "SU"});
    QTest::newRow("sensor A Pt100") << "cbSensorA" << 0 << QStringList({"SE PRT", pause, "SU"});
    QTest::newRow("sensor A N") << "cbSensorA" << 8 << QStringList({"SE N", pause, "SU"});
    QTest::newRow("sensor B J") << "cbSensorB" << 4 << QStringList({"SE J", pause, "SU"});
    QTest::newRow("sensor B K") << "cbSensorB" << 7 << QStringList({"SE K", pause, "SU"});
    QTest::newRow("resolution LO") << "cbResolution" << 0 << QStringList({"LR", pause, "SU"});
    QTest::newRow("resolution HI") << "cbResolution" << 1 << QStringList({"HR", pause, "SU"});
    QTest::newRow("coefficients OFF") << "cbCoeffA" << 0 << QStringList({"CM OFF", pause, "SU"});
    QTest::newRow("coefficients AB") << "cbCoeffA" << 3 << QStringList({"CM AB", pause, "SU"});
    QTest::newRow("corrections A") << "cbCorrA" << 1 << QStringList({"CO A", pause, "SU"});
    QTest::newRow("corrections AB") << "cbCorrA" << 3 << QStringList({"CO AB", pause, "SU"});
    QTest::newRow("units Kelvin") << "cbUnits" << 2 << QStringList({"UN K", pause, "SU"});
    // Picking a CJC item sends nothing at all.
    QTest::newRow("CJC is read only") << "cbCJCA" << 2 << QStringList();
}

void TestMainPage::selectorSendsCommandThenSetup()
{
    QFETCH(QString, selector);
    QFETCH(int, index);
    QFETCH(QStringList, sent);
    Fixture f;
    // An all-zero setup first gives each selector its rebuilt list and a known state to change
    // from.
    f.decodeSetup(QStringLiteral("0 0 0 0 0 0 0 0 0 0 0"));
    f.pick(selector, index);
    QCOMPARE(f.host.events, sent);
}

void TestMainPage::unitsCommand_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("sensorA");
    QTest::addColumn<int>("sensorB");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("command");
    // Model 1 asks for ohms whatever the sensors; model 0 asks for mV when the sensor on the
    // channel in use is a thermocouple code, and ohms for code 0 (Pt100).
    QTest::newRow("QZ7731 Pt100") << 1 << 0 << 0 << 0 << 0 << "UN OH";
    QTest::newRow("QZ7731 thermocouple") << 1 << 0 << 1 << 1 << 0 << "UN OH";
    QTest::newRow("QZ7732 Pt100") << 0 << 0 << 0 << 4 << 0 << "UN OH";
    QTest::newRow("QZ7732 thermocouple") << 0 << 0 << 1 << 0 << 0 << "UN mV";
    QTest::newRow("QZ7732 input B thermocouple") << 0 << 1 << 0 << 4 << 0 << "UN mV";
    QTest::newRow("QZ7732 input A-B Pt100 on A") << 0 << 2 << 0 << 4 << 0 << "UN OH";
    // Input code 3 takes its sensor from channel B: code 4 there gives mV.
    QTest::newRow("QZ7732 input 3 follows B") << 0 << 3 << 0 << 4 << 0 << "UN mV";
    QTest::newRow("Celsius") << 0 << 0 << 0 << 0 << 1 << "UN C";
    QTest::newRow("Kelvin") << 1 << 0 << 0 << 0 << 2 << "UN K";
    QTest::newRow("Fahrenheit") << 0 << 0 << 1 << 0 << 3 << "UN F";
}

void TestMainPage::unitsCommand()
{
    QFETCH(int, model);
    QFETCH(int, input);
    QFETCH(int, sensorA);
    QFETCH(int, sensorB);
    QFETCH(int, index);
    QFETCH(QString, command);
    Fixture f;
    f.host.state.ModelIndex = model;
    f.decodeSetup(
        QStringLiteral("0 0 1 %1 %2 0 0 0 0 0 0").arg(input).arg(sensorB * 256 + sensorA));
    f.pick(QStringLiteral("cbUnits"), index);
    QCOMPARE(f.host.events, QStringList({command, "sleep 100", "SU"}));
}

void TestMainPage::typingInSelectorSendsByMatchingItem_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("sent");
    const QString pause = QStringLiteral("sleep 100");
    // Every edit is a change; the item whose text matches is the one chosen.
    QTest::newRow("corrections a, ab")
        << "cbCorrA"
        << "ab" << QStringList({"CO A", pause, "SU", "CO AB", pause, "SU"});
    // "A-" names no input: it sends nothing.
    QTest::newRow("input A, A-, A-B") << "cbInput"
                                      << "A-B" << QStringList({"IN A", "SU", "IN A-B", "SU"});
    QTest::newRow("sensor J") << "cbSensorA"
                              << "J" << QStringList({"SE J", pause, "SU"});
    // "ohms" is matched to the "Ohms" item and sends "UN OH".
    QTest::newRow("units ohms") << "cbUnits"
                                << "ohms" << QStringList({"UN OH", pause, "SU"});
}

void TestMainPage::typingInSelectorSendsByMatchingItem()
{
    QFETCH(QString, selector);
    QFETCH(QString, typed);
    QFETCH(QStringList, sent);
    Fixture f;
    f.decodeSetup(QStringLiteral("0 0 0 0 0 0 0 0 0 0 0"));
    QLineEdit* edit = f.combo(selector)->lineEdit();
    // Clearing first makes the typed text the whole content, so each keystroke's text is compared
    // with the items.
    edit->clear();
    QTest::keyClicks(edit, typed);
    QCOMPARE(f.host.events, sent);
}

void TestMainPage::strayTextSendsNothing_data()
{
    QTest::addColumn<QString>("selector");
    QTest::addColumn<QString>("setup"); // "" before the instrument answered
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // once the box is left
    const QString inputA = QStringLiteral("0 0 1 0 1025 0 1 3 0 2 0");
    QTest::newRow("units x") << "cbUnits" << inputA << "x"
                             << "\u00B0C";
    QTest::newRow("units, part of a name") << "cbUnits" << kSuExample << "Oh"
                                           << "Kelvin";
    QTest::newRow("units before the first answer") << "cbUnits"
                                                   << ""
                                                   << "x"
                                                   << "\u00B0C";
    QTest::newRow("input") << "cbInput" << kSuExample << "C"
                           << "B";
    QTest::newRow("sensor A") << "cbSensorA" << inputA << "Q"
                              << "R";
    QTest::newRow("sensor B") << "cbSensorB" << kSuExample << "x"
                              << "J";
    QTest::newRow("resolution") << "cbResolution" << kSuExample << "MID"
                                << "HI";
    QTest::newRow("coefficients") << "cbCoeffA" << kSuExample << "ON"
                                  << "AB";
    QTest::newRow("corrections") << "cbCorrA" << kSuExample << "x"
                                 << "B";
}

// A text that names no choice sends nothing; the box shows the instrument's
// setting again once left.
void TestMainPage::strayTextSendsNothing()
{
    QFETCH(QString, selector);
    QFETCH(QString, setup);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Fixture f;
    if (!setup.isEmpty())
        f.decodeSetup(setup);
    f.page.show();
    // Focus changes are only delivered once the page is the active window.
    QVERIFY(QTest::qWaitForWindowActive(&f.page));
    QComboBox* box = f.combo(selector);
    QCOMPARE(box->currentText(), shown);
    box->setFocus(Qt::MouseFocusReason);
    QVERIFY(box->hasFocus());
    // Selecting all makes the typed keys replace the shown text instead of adding to it.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box, typed);
    QCOMPARE(box->currentText(), typed);
    // Moving focus away is what puts the instrument's setting back in the box.
    f.find<QPushButton>("bMeasure")->setFocus(Qt::MouseFocusReason);
    QCOMPARE(box->currentText(), shown);
    QCOMPARE(f.host.events, QStringList());
}

void TestMainPage::leavingSelectorSendsNothing()
{
    // The design texts ("R", "\u00B0C", "OFF") name items that are not
    // selected; the selector picks them when left or on Return.
    Fixture f;
    f.page.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.page));
    auto* away = f.find<QPushButton>("bMeasure");
    // Return or leaving a box that shows only its design text must not send the item that text
    // names.
    for (const char* name : {"cbSensorA", "cbUnits", "cbCoeffA", "cbCorrA", "cbInput"}) {
        QComboBox* box = f.combo(name);
        box->setFocus(Qt::TabFocusReason);
        QVERIFY(box->hasFocus());
        QTest::keyClick(box, Qt::Key_Return);
        away->setFocus(Qt::TabFocusReason);
    }
    // Typed text is sent once, as typed, not again when the selector is left.
    QComboBox* input = f.combo("cbInput");
    input->setFocus(Qt::TabFocusReason);
    input->lineEdit()->selectAll();
    QTest::keyClicks(input, "A");
    QTest::keyClick(input, Qt::Key_Return);
    away->setFocus(Qt::TabFocusReason);
    // Exactly one "IN A" and "SU": the Return and the focus loss after typing send nothing more.
    QCOMPARE(f.host.events, QStringList({"IN A", "SU"}));
}

void TestMainPage::syncFromCodeSendsNoSetting()
{
    Fixture f;
    f.decodeSetup(kSuExample);
    f.decodeSetup(QStringLiteral("0 0 3 2 2052 0 0 1 0 3 0"));
    f.host.state.ModelIndex = 1;
    f.page.showInstrumentState();
    // Neither the second decode nor the model change sends a command.
    QVERIFY(f.host.events.isEmpty());
    QCOMPARE(f.combo("cbInput")->currentText(), QStringLiteral("A-B"));
    QCOMPARE(f.combo("cbUnits")->currentText(), QStringLiteral("\u00B0F"));
}

void TestMainPage::buttons()
{
    Fixture f;
    f.find<QPushButton>("bRefresh")->click();
    f.find<QPushButton>("bLocal")->click();
    f.find<QPushButton>("bMeasure")->click();
    // The three buttons send one command each, with no pause, in click order.
    QCOMPARE(f.host.events, QStringList({"SU", "LO", "ME"}));
}

// A reading shows its unit and time; it turns stale (greyed, "last reading
// at") when the units change, when the port goes, and three intervals on.
void TestMainPage::readingSaysUnitAndAge()
{
    Fixture f;
    // A reading is fresh only while the units match those in force when it arrived: Kelvin here,
    // with input B.
    f.decodeSetup(kSuExample); // Kelvin, input B
    f.page.showMeasuredValue("273.150");
    QCOMPARE(f.labelText("lMV"), QStringLiteral("273.150"));
    QCOMPARE(f.labelText("lMVInfo"), QStringLiteral("K at 14:23:05"));
    // A screen reader hears what the labels show, and what it is.
    QCOMPARE(heard(f.find("lMV")), QStringLiteral("273.150 | Measured value"));
    QCOMPARE(heard(f.find("lMVInfo")),
             QStringLiteral("K at 14:23:05 | Measured value's unit and time"));

    // Units code 1 (Celsius) replaces Kelvin, so the shown reading turns stale and grey while
    // keeping its time.
    f.decodeSetup("0 0 1 1 1025 0 1 3 0 2 0"); // now in degrees Celsius
    QCOMPARE(f.labelText("lMVInfo"), QStringLiteral("last reading at 14:23:05"));
    QVERIFY(f.find<QLabel>("lMV")->styleSheet().contains("gray"));

    f.page.showMeasuredValue("0.000");
    QCOMPARE(f.labelText("lMVInfo"), QStringLiteral("\u00B0C at 14:23:05"));
    // A new reading clears the grey style sheet again.
    QVERIFY(f.find<QLabel>("lMV")->styleSheet().isEmpty());
    f.page.markReadingStale(); // the port went away
    QCOMPARE(f.labelText("lMVInfo"), QStringLiteral("last reading at 14:23:05"));
    QCOMPARE(heard(f.find("lMVInfo")),
             QStringLiteral("last reading at 14:23:05 | Measured value's unit and time"));

    // Readings asked for every 20 ms: stale once 60 ms pass without one.
    f.page.tAuto().setInterval(20);
    f.page.tAuto().start();
    f.page.showMeasuredValue("0.001");
    QVERIFY(f.labelText("lMVInfo").startsWith("\u00B0C at"));
    // The timer starts before the reading arrives; with no further reading the label turns stale
    // on its own.
    QTRY_COMPARE_WITH_TIMEOUT(f.labelText("lMVInfo"), QStringLiteral("last reading at 14:23:05"),
                              2000);
    f.page.tAuto().stop();
}

QTEST_MAIN(TestMainPage)
#include "tst_mainpage.moc"
