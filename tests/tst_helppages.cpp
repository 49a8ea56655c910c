// The About and Help pages: the version, first steps that name this
// machine's folders, and the user guide installed beside the program.
#include "Form1.h"
#include "HelpText.h"
#include "PanelFixture.h"
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestHelpPages : public QObject {
    Q_OBJECT

private slots:
    void aboutShowsTheVersion();
    void helpGivesFirstSteps();
    void userGuideBesideTheProgram();
};

void TestHelpPages::aboutShowsTheVersion()
{
    PanelFixture fx;
    TForm1& form = fx.start();
    const QString about = form.findChild<QPlainTextEdit*>("Memo1")->toPlainText();
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+")).match(PanelVersion()).hasMatch());
    QVERIFY2(about.contains(QStringLiteral("Version %1 (Qt %2)").arg(PanelVersion(), qVersion())),
             qPrintable(about));
    QVERIFY(about.contains(QStringLiteral("www.morvane.example.com")));
}

void TestHelpPages::helpGivesFirstSteps()
{
    PanelFixture fx;
    TForm1& form = fx.start();
    const QString help = form.findChild<QPlainTextEdit*>("Memo2")->toPlainText();
    QVERIFY(!help.contains(QStringLiteral("user manual")));
    // Where files go on this machine: the folder started in, the settings.
    QVERIFY2(help.contains(QDir::toNativeSeparators(QDir::currentPath())), qPrintable(help));
    QVERIFY(help.contains(QDir::toNativeSeparators(fx.settingsPath())));
    for (const char* step :
         {"Settings page", "press Enter", "--port", "dialout", "Log page", "Calibration window"})
        QVERIFY2(help.contains(QLatin1String(step)), step);
    // The guide it names is there: this program runs where it was built.
    const QRegularExpressionMatch guide =
        QRegularExpression(QStringLiteral("The user guide: (.+)")).match(help);
    QVERIFY(guide.hasMatch());
    QVERIFY2(QFile::exists(guide.captured(1)), qPrintable(guide.captured(1)));
}

void TestHelpPages::userGuideBesideTheProgram()
{
    QTemporaryDir prefix;
    QVERIFY(QDir(prefix.path()).mkpath("bin"));
    QVERIFY(QDir(prefix.path()).mkpath("share/doc/morvane-panel"));
    const QString bin = prefix.filePath("bin");
    // Not installed there: the guide in the sources of this build.
    const QString sources = UserGuidePath(bin);
    QVERIFY(sources.endsWith(QStringLiteral("/README.md")));
    QVERIFY(QFile::exists(sources));
    // Installed: the one beside the program.
    const QString installed = prefix.filePath("share/doc/morvane-panel/README.md");
    QVERIFY(QFile::copy(sources, installed));
    QCOMPARE(UserGuidePath(bin), installed);
}

QTEST_MAIN(TestHelpPages)
#include "tst_helppages.moc"
