// App: the main window. Owns the shared state (instrument state, channel),
// the pages, the serial component and the timers; runs start-up and shutdown.
#pragma once

#include "ChannelView.h"
#include "CommandChannel.h"
#include "InstrumentState.h"
#include "PageStretch.h"
#include "PanelHost.h"
#include "SerialPortNG.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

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
class QScrollArea;
class QTabWidget;

class TForm1 : public QWidget, public PanelHost {
    Q_OBJECT
public:
    // Builds the window and runs the start-up sequence (FormCreate). RunPort,
    // when given, is opened in place of the stored port for this run; it is
    // stored only once the user chooses it.
    explicit TForm1(QWidget* parent = nullptr, const QString& runPort = QString());
    ~TForm1() override;

    static QString baseTitle();

    void setAdvancedDialog(TSerialNGAdvDLG* dialog);

    // PanelHost
    bool CommsRequest(const QString& command) override;
    bool sendUnless(const QString& command, const std::function<bool()>& giveUp) override;
    int holdSends(const QString& reason) override;
    void releaseSends(int token) override;
    bool sendHeld(int token, const QString& command) override;
    bool sendsHeld() const override;
    qint64 lastSendSerial() const override;
    bool wasAnswered(qint64 serial) const override;
    bool closing() const override;
    InstrumentState& instrumentState() override { return m_state; }
    ReplyFeeds& replies() override { return m_feeds; }
    int activePageIndex() const override;
    bool portActive() const override;
    QString windowTitleText() const override;
    void setWindowTitleText(const QString& title) override;
    void synchronisePages() override;
    // Brings the Settings page's port list up to date.
    void refreshPortList();
    QTimer& tAuto() override { return m_tAuto; }
    QTimer& tLog() override { return m_tLog; }
    void endUpload() override;
    QString lastCommand() const override;
    QPrinter& printer() override { return m_printer; }
    void waitForReply(const std::function<bool()>& giveUp) override;

    // Parts for tests and for the pages of later features.
    TSerialPortNG& SerialPortNG1() { return m_port; }
    CommandChannel& channel() { return *m_channel; }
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
    // The page control is aligned to the top: it takes the window's width;
    // its height and everything else stay where they are.
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's controls stand on a canvas in a scroll area: at least the
    // design size (a smaller window scrolls), and a larger window gives the
    // room to the pages (their grid, memo or trace) and moves the status
    // panel, Exit and the status line down.
    void putOnCanvas();
    void layOutCanvas();
    void buildPages();
    // Each page takes the replies it decodes from the channel's table.
    void routeReplies();
    // Tab goes through the shown page in reading order, then the reply
    // list, the status panel and Exit; text fields pass Tab on.
    void orderKeyboard();
    void FormCreate();
    void FormClose();
    void FormDestroy();
    void readControlSection();
    void writeControlSection();
    void setActivePageQuietly(int index);
    // The link to the instrument: lost by itself, tried again every few
    // seconds, back (as after a port change: "ID" and "SU").
    void portLost(const QString& reason);
    void tryReopen();
    void linkBack(bool ask);
    void showLinkState();
    // A send was refused: too many sends wait for replies, or a long
    // exchange holds the channel.
    void showSendRefused(const QString& command, const QString& reason);
    // A long exchange took or let go of the channel: the other pages'
    // sending controls go off or come back.
    void showSendsHeld(bool held);
    // What the calibration window needs of the replies, when it is open.
    void takeCalibrationIdentity(const QStringList& fields);
    // Gives the input a calibration run set ('A' or 'B') when the reading
    // comes from it, else null.
    QChar takeCalibrationMeasurement(const QStringList& fields);
    // A calibration run going on at Exit: asks; true (the run stopped and the
    // instrument's units and input put back) when the window may close.
    bool endCalibrationRunForExit();
    void takeCalibrationProbeSerial(const QStringList& fields);
    bool takeCalibrationCoefficient(QChar c1, const QStringList& fields);

    std::unique_ptr<Ui::TForm1> ui;
    TSerialPortNG m_port;
    std::unique_ptr<CommandChannel> m_channel;
    std::unique_ptr<ChannelView> m_channelView;
    InstrumentState m_state;
    ReplyFeeds m_feeds;
    QTimer m_tLog;
    QTimer m_tAuto;
    // Printer device units: the printer's own resolution.
    QPrinter m_printer{QPrinter::HighResolution};
    bool m_closed = false;
    QTimer m_reopenTimer;
    QTimer m_busyShown;
    QString m_linkLostReason; // empty while the link is up
    QDateTime m_linkLostAt;
    QLabel* m_iOffline = nullptr;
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
    QScrollArea* m_scroll = nullptr;
    QSize m_designSize;
    QHash<QWidget*, QRect> m_designPlaces;
    std::vector<PageStretch> m_pageStretches;
    std::unique_ptr<TrendWindow> m_trendWindow;
    std::unique_ptr<CalibrationWindow> m_calibrationWindow;
    // The port given for this run while it is in use, and the stored port
    // that is kept in its place.
    QString m_runPort;
    QString m_storedPort;
    QString m_identity;    // the "ID" reply's fields
    QString m_probeSerial; // the smart probe's serial number, once read
};
