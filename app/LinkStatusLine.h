// App: the status line under the status panel. It always says in words how
// the link to the instrument stands: no port chosen, the port cannot be opened
// (and why), asking the instrument, connected to which instrument, no answer,
// a command refused, or the port closed and being retried.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

class QLabel;

class LinkStatusLine : public QObject {
    Q_OBJECT
public:
    // A command unanswered for this long means no answer from the instrument.
    static constexpr int NoAnswerMs = 3500;

    explicit LinkStatusLine(QLabel* label, QObject* parent = nullptr);

    // What the port did.
    void noPortChosen();
    // Message: the serial component's words for the failed open.
    void cannotOpen(const QString& message);
    void opened(const QString& port);
    void lost(const QString& port, const QDateTime& since, const QString& reason);
    // The chosen port did not open (Message: the serial component's words);
    // it is tried again every few seconds.
    void waiting(const QString& message);
    // Another instrument answers on the port that came back (Text says which).
    void anotherInstrument(const QString& text);
    // What the instrument did: "ID" answered with Model (and its firmware and
    // serial number); a command sent; a reply came, refused or not.
    void identified(const QString& instrument);
    void commandSent();
    void answered(const QString& command, const QString& status, bool accepted);
    // An upload step or a reply ended the wait for an answer.
    void answerCame();

    QString text() const;

private:
    void say(const QString& text, bool trouble);
    void noAnswer();

    QLabel* m_label;
    QString m_port;
    QString m_instrument; // "QZ7732 1.05/1234" once "ID" was answered
    bool m_linkUp = false;
    QTimer m_answerWatch;
};
