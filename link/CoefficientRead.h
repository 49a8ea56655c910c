// Link: the read of the instrument's four coefficients, one exchange for
// every front end. "X@", "Y@", "Z@" and "R@" go out in turn, each once the
// reply to the one before came (the wait of the command channel); the reply
// of each comes through the coefficient feed and is taken by the read. It
// ends after the fourth, or at the first command that did not go out, was
// not answered, was refused or gave no number (under ReplyNumbers::Strict),
// and says how it ended.
#pragma once

#include "TextUtils.h"

#include <QChar>
#include <QObject>
#include <QString>
#include <QStringList>

class InstrumentLink;

class CoefficientRead : public QObject {
    Q_OBJECT

public:
    // How a read ended.
    enum class End { Done, NotSent, PortClosed, NoAnswer, Refused, NotNumber };

    // A read through Link; the texts are made by Rule (CoefficientText).
    // PauseMs: after each of the first three commands, a pause without
    // events, the events handled (the reply is usually decoded there), and
    // the pause again, before the reply is awaited; 0: no pauses.
    explicit CoefficientRead(InstrumentLink& link, ReplyNumbers rule = ReplyNumbers::Shown,
                             int pauseMs = 0, QObject* parent = nullptr);

    // Runs the read (handling events while replies are awaited) and returns
    // how it ended.
    End run();
    End end() const { return m_end; }
    // What the read ended with, in the words every front end gives:
    // "Coefficients read: A, B, C and Rt0." or "Coefficient read stopped
    // after 2 of 4: the instrument did not answer "Z@"." and the like.
    QString endText() const { return m_endText; }
    // The texts of A, B, C and Rt0 read so far, in that order (as many as
    // were read).
    QStringList texts() const { return m_texts; }

signals:
    // One coefficient came: the command's letter ("X", "Y", "Z", "R") and
    // its text.
    void coefficientRead(QChar letter, const QString& text);

private:
    End stopAt(End end, const QString& why);

    InstrumentLink& m_link;
    ReplyNumbers m_rule;
    int m_pauseMs;
    QChar m_asked;   // the letter of the command awaiting its reply
    QString m_field; // field 1 of its reply, once it came
    bool m_answered = false;
    QStringList m_texts;
    End m_end = End::Done;
    QString m_endText;
};
