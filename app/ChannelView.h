// App: what the window shows of the command channel, and the manual send. The
// Diagnostic page's trace and error list, the status lamps, the outstanding
// count and the reply list render what the channel reports; the send edit
// and button send through it.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class CommandChannel;
class QCheckBox;
class QEvent;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The controls the view writes to and reads: the Diagnostic page, the status
// panel and the reply list. Owned by the window; any may be missing.
struct ChannelControls {
    QPlainTextEdit* Terminal = nullptr;
    QLineEdit* SendEdit = nullptr;
    QPushButton* SendBtn = nullptr;
    QCheckBox* CBRecordErrors = nullptr;
    QLineEdit* MaxErrorEdit = nullptr;
    QPlainTextEdit* ErrorMemo = nullptr;
    QWidget* iOnline0 = nullptr;     // grey: busy
    QWidget* iOnline1 = nullptr;     // green: idle
    QLineEdit* eError = nullptr;     // outstanding count
    QListWidget* ListBox1 = nullptr; // reply fields
};

class ChannelView : public QObject {
    Q_OBJECT
public:
    ChannelView(CommandChannel& channel, const ChannelControls& controls,
                QObject* parent = nullptr);

    // The trace keeps its newest Lines lines (5,000 by default, about a
    // thousand exchanges, so that days of logging keep the memory flat); its
    // first line says how many older ones were dropped.
    void setTraceLimit(int lines) { m_traceLimit = lines; }

public slots:
    // Sends the text of SendEdit, unless it is empty.
    void SendBtnClick();
    // Enter sends even while SendBtn is off during a write.
    void SendEditKeyPress(QChar key);

protected:
    // Return and Enter in SendEdit become SendEditKeyPress('\r').
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void appendTerminal(const QStringList& lines);
    // Trims ErrorMemo to the number of MaxErrorEdit, then appends the line.
    void appendErrorRecord(const QString& line);
    void showBusy(bool busy);

    CommandChannel& m_channel;
    ChannelControls m_ui;
    int m_traceLimit = 5000;
    qint64 m_traceDropped = 0;
};
