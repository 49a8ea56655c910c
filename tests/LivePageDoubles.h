// Test doubles of the Main and Log page tests: a host that records what the
// pages send and write, and a clock that records the pauses among them.
#pragma once

#include "Clock.h"
#include "InstrumentLink.h"
#include "PanelPages.h"

#include <QDateTime>
#include <QPrinter>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

inline const QString kBaseTitle =
    QStringLiteral("Morvane Control Panel 6 November 2013 Version 1.3");

// Reply fields as the dispatcher splits a reply of blank-separated words.
inline QStringList fieldsOf(const QString& reply)
{
    return reply.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Pins the time; records every pause among the commands, in order.
class EventClock : public Clock {
public:
    explicit EventClock(QStringList& events) : m_events(events) {}
    QDateTime now() const override { return m_now; }
    void sleep(int ms) override { m_events << QStringLiteral("sleep %1").arg(ms); }
    void set(const QDateTime& now) { m_now = now; }

private:
    QStringList& m_events;
    QDateTime m_now{QDate(2013, 11, 6), QTime(14, 23, 5)};
};

class FakeHost : public InstrumentLink {
public:
    QStringList events; // commands sent (and the clock's pauses)
    InstrumentState state;
    ReplyFeeds feeds;
    bool active = true;
    InstrumentId id;
    QString probe;

    ReplyFeeds& replies() override { return feeds; }
    InstrumentId identity() const override { return id; }
    QString instrumentText() const override
    {
        return id.model >= 0 ? DescribeInstrument(id) : QString();
    }
    QString probeSerial() const override { return probe; }
    bool CommsRequest(const QString& command) override
    {
        if (!held.isEmpty())
            return false;
        events << command;
        last = command + QLatin1Char('\r');
        ++serial;
        return true;
    }
    bool sendUnless(const QString& command, const std::function<bool()>& giveUp) override
    {
        return !giveUp() && CommsRequest(command);
    }
    int holdSends(const QString& reason) override
    {
        held = reason;
        return ++holdToken;
    }
    void releaseSends(int token) override
    {
        if (token == holdToken)
            held.clear();
    }
    bool sendHeld(int token, const QString& command) override
    {
        if (token != holdToken || held.isEmpty())
            return false;
        const QString keep = held;
        held.clear();
        CommsRequest(command);
        held = keep;
        return true;
    }
    bool sendsHeld() const override { return !held.isEmpty(); }
    qint64 lastSendSerial() const override { return serial; }
    bool wasAnswered(qint64) const override { return true; }
    void waitForReply(const std::function<bool()>&) override {}
    bool closing() const override { return false; }
    QString held; // why a long exchange holds the channel; empty when none does
    int holdToken = 0;
    qint64 serial = 0;
    InstrumentState& instrumentState() override { return state; }
    bool portActive() const override { return active; }
    QString last;
    QString lastCommand() const override { return last; }
};
