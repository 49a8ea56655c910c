// The Main page's "Measure" box against a recording host: the auto-measure
// period taken when its field is left, the check box, and the timer's ticks.
#include "LivePageDoubles.h"
#include "MainPage.h"
#include "TestDoubles.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {

// Member order matters: the clock and dialog doubles are installed before page is built and, since
// members are destroyed in reverse order, removed only after page is gone.
struct Fixture {
    FakeHost host;
    EventClock clock{host.events};
    ScopedClock scopedClock{&clock};
    RecordingDialogs dialogs;
    ScopedDialogs scopedDialogs{&dialogs};
    MainPage page{host};

    template <typename T = QWidget> T* find(const QString& name)
    {
        return page.findChild<T*>(name);
    }
};

} // namespace

class TestAutoMeasure : public QObject {
    Q_OBJECT

private slots:
    void autoPeriodOnLeavingField_data();
    void autoPeriodOnLeavingField();
    void autoCheckBox();
    void autoTicksOnlyOnMainPage_data();
    void autoTicksOnlyOnMainPage();
};

void TestAutoMeasure::autoPeriodOnLeavingField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("autoOn");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("error");
    const QStringList me{"ME"};
    // Each row gives the typed text, the check-box state, the text expected back, the interval in
    // ms, the events sent and any error box. Accepted values are clamped to 5..3600 seconds and
    // scaled by 1000, for example 4000 becomes 3600 and 3600000 ms. Each accepted value sends one
    // ME.
    QTest::newRow("3 below range") << "3" << false << "5" << 5000 << me << "";
    QTest::newRow("-7") << "-7" << false << "5" << 5000 << me << "";
    QTest::newRow("4000 above range") << "4000" << false << "3600" << 3600000 << me << "";
    QTest::newRow("10") << "10" << false << "10" << 10000 << me << "";
    QTest::newRow("leading zeros") << "0010" << true << "10" << 10000 << me << "";
    QTest::newRow("2 while on") << "2" << true << "5" << 5000 << me << "";
    // Text that is no integer stays in the field as typed, keeps the preset 7000 ms interval,
    // sends nothing and raises one error box.
    QTest::newRow("not a number while off")
        << "abc" << false << "abc" << 7000 << QStringList() << "'abc' is not a valid integer value";
    QTest::newRow("not a number while on")
        << "1.5" << true << "1.5" << 7000 << QStringList() << "'1.5' is not a valid integer value";
}

void TestAutoMeasure::autoPeriodOnLeavingField()
{
    QFETCH(QString, typed);
    QFETCH(bool, autoOn);
    QFETCH(QString, shown);
    QFETCH(int, interval);
    QFETCH(QStringList, sent);
    QFETCH(QString, error);
    Fixture f;
    // 7000 is expected only by the rejected rows, so seeing it shows the interval was left alone.
    f.page.tAuto().setInterval(7000);
    f.find<QCheckBox>("cbAuto")->setChecked(autoOn);
    if (autoOn)
        f.page.tAuto().start();
    f.page.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.page));
    auto* eAuto = f.find<QLineEdit>("eAuto");
    eAuto->setFocus(Qt::MouseFocusReason);
    QVERIFY(eAuto->hasFocus());
    eAuto->setText(typed);
    f.find<QPushButton>("bRefresh")->setFocus(Qt::TabFocusReason);
    // The period is taken once the focus has moved.
    QVERIFY(f.host.events.isEmpty() && f.dialogs.boxes.isEmpty());
    // Delivers the handling posted when the field lost focus; until this call nothing has been
    // sent or shown.
    QCoreApplication::processEvents();

    QCOMPARE(eAuto->text(), shown);
    QCOMPARE(f.page.tAuto().interval(), interval);
    // Whether the timer runs follows only the check box, never the entered value.
    QCOMPARE(f.page.tAuto().isActive(), autoOn);
    QCOMPARE(f.host.events, sent);
    QCOMPARE(f.dialogs.texts(), error.isEmpty() ? QStringList() : QStringList(error));
}

void TestAutoMeasure::autoCheckBox()
{
    Fixture f;
    auto* cbAuto = f.find<QCheckBox>("cbAuto");
    // Each click toggles the box and sends one ME. Turning it on starts the timer at 10000 ms, and
    // turning it off stops it.
    cbAuto->click();
    QVERIFY(f.page.tAuto().isActive());
    QCOMPARE(f.page.tAuto().interval(), 10000);
    QCOMPARE(f.host.events, QStringList({"ME"}));
    cbAuto->click();
    QVERIFY(!f.page.tAuto().isActive());
    QCOMPARE(f.host.events, QStringList({"ME", "ME"}));
}

void TestAutoMeasure::autoTicksOnlyOnMainPage_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("Main page shown") << true;
    QTest::newRow("another page shown") << false;
}

void TestAutoMeasure::autoTicksOnlyOnMainPage()
{
    QFETCH(bool, shown);
    Fixture f;
    // The page in a page control, with another page beside it.
    QTabWidget tabs;
    tabs.addTab(&f.page, QStringLiteral("Main"));
    tabs.addTab(new QWidget, QStringLiteral("Log"));
    tabs.setCurrentIndex(shown ? 0 : 1);
    // A 1 ms interval lets the timer fire many times within the 30 ms wait.
    f.page.tAuto().start(1);
    QTest::qWait(30);
    QVERIFY(f.page.tAuto().isActive());
    f.page.tAuto().stop();
    // The page is removed and unparented before tabs is destroyed; otherwise tabs would delete a
    // page the Fixture also owns.
    tabs.removeTab(0);
    f.page.setParent(nullptr);
    // Ticks send ME only while the Main tab is current, and every recorded event must be an ME.
    QCOMPARE(!f.host.events.isEmpty(), shown);
    QCOMPARE(f.host.events.count(QStringLiteral("ME")), f.host.events.size());
}

QTEST_MAIN(TestAutoMeasure)
#include "tst_automeasure.moc"
