// App: the main window. Owns the instrument object and the pages, lays them
// out and wires them to the instrument; runs start-up and shutdown.
#pragma once

#include "ChannelView.h"
#include "Instrument.h"
#include "PanelPages.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace Ui {
class TForm1;
}
class CalibrationWindow;
class CoefficientsPage;
class DiagnosticPage;
class LogPage;
class MainPage;
class MemoryPage;
class ProbePage;
class SettingsPage;
class TablesPage;
class TSerialNGAdvDLG;
class LinkStatusLine;
class TrendRecorder;
class TrendWindow;
class QLabel;
class StatusPanel;
class WindowCanvas;
class QTabWidget;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs the start-up sequence (FormCreate). RunPort,
    // when given, is opened in place of the stored port for this run; it is
    // stored only once the user chooses it.
    explicit TForm1(QWidget* parent = nullptr, const QString& runPort = QString());
    ~TForm1() override;

    static QString baseTitle();

    void setAdvancedDialog(TSerialNGAdvDLG* dialog);
    // The instrument the window shows and sends to.
    Instrument& instrument() { return *m_instrument; }

    // Parts for tests and for the pages of later features.
    TSerialPortNG& SerialPortNG1() { return m_instrument->port(); }
    CommandChannel& channel() { return m_instrument->channel(); }
    ChannelView& channelView() { return *m_channelView; }
    QTabWidget* PageControl1() const;
    MainPage* mainPage() const { return m_mainPage; }
    LogPage* logPage() const { return m_logPage; }
    SettingsPage* settingsPage() const { return m_settingsPage; }
    DiagnosticPage* diagnosticPage() const { return m_diagnosticPage; }
    TablesPage* tablesPage() const { return m_tablesPage; }
    CoefficientsPage* coefficientsPage() const { return m_coefficientsPage; }
    ProbePage* probePage() const { return m_probePage; }
    MemoryPage* memoryPage() const { return m_memoryPage; }
    TrendRecorder& trendRecorder() { return *m_trend; }
    // The status line: how the link to the instrument stands, in words.
    LinkStatusLine& linkStatus() { return *m_linkStatus; }
    // The trend window once opened (null before).
    TrendWindow* trendWindow() const { return m_trendWindow.get(); }
    // The calibration window once opened (null before).
    CalibrationWindow* calibrationWindow() const { return m_calibrationWindow.get(); }
    int DiagnosticLevel = 0;

public slots:
    void bExitClick();
    // The page synchronisation; also the user's change of tab.
    void PageControl1Change();
    // Opens the trend window (the Log page's "Trend").
    void showTrend();
    // Opens the calibration window ("Calibrate..." on the Coefficients and
    // Probe pages); its results go to those pages and the Tables page.
    void showCalibration();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildPages();
    // Tab goes through the shown page in reading order, then the reply
    // list, the status panel and Exit; text fields pass Tab on.
    void orderKeyboard();
    void FormCreate();
    void FormClose();
    void FormDestroy();
    void readControlSection();
    void writeControlSection();
    void setActivePageQuietly(int index);
    // The link to the instrument as the status panel, the lamp and the pages
    // show it: lost by itself and tried again, waited for, back.
    void showLinkLost();
    // The title names the instrument; the window is as wide as it needs.
    void setWindowTitleText(const QString& title);
    void showLinkBack();
    // Another instrument answers on the port that came back.
    void showAnotherInstrument(const QString& text);
    void showIdentity(const QString& text);
    // A long exchange took or let go of the channel: the other pages'
    // sending controls go off or come back.
    void showSendsHeld(bool held);
    // The trend takes every reading, in a series of its own per input while
    // a calibration run switches the input.
    void feedTrend();
    // A calibration run going on at Exit: asks; true (the run stopped and the
    // instrument's units and input put back) when the window may close.
    bool endCalibrationRunForExit();

    std::unique_ptr<Ui::TForm1> ui;
    std::unique_ptr<Instrument> m_instrument;
    std::unique_ptr<ChannelView> m_channelView;
    WindowCanvas* m_canvas = nullptr;
    StatusPanel* m_statusPanel = nullptr;
    bool m_closed = false;
    QList<QPointer<QWidget>> m_offWhileHeld;

    MainPage* m_mainPage = nullptr;
    TablesPage* m_tablesPage = nullptr;
    CoefficientsPage* m_coefficientsPage = nullptr;
    ProbePage* m_probePage = nullptr;
    LogPage* m_logPage = nullptr;
    MemoryPage* m_memoryPage = nullptr;
    SettingsPage* m_settingsPage = nullptr;
    DiagnosticPage* m_diagnosticPage = nullptr;
    std::unique_ptr<TrendRecorder> m_trend;
    std::unique_ptr<LinkStatusLine> m_linkStatus;
    std::unique_ptr<TrendWindow> m_trendWindow;
    std::unique_ptr<CalibrationWindow> m_calibrationWindow;
    // The port given for this run while it is in use, and the stored port
    // that is kept in its place.
    QString m_runPort;
    QString m_storedPort;
};
