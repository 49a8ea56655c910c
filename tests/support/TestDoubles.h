// Test doubles for the platform's modal boxes, with the clock doubles and the
// temporary current folder.
#pragma once

#include "ClockDoubles.h"
#include "Dialogs.h"

#include <QStringList>

// Records every box instead of showing it; answers questions and file
// dialogs from preset values.
class RecordingDialogs : public Dialogs {
public:
    struct Box {
        QString kind; // "information", "message", "error", "confirm", "report"
        QString text;
    };
    QList<Box> boxes;
    bool confirmAnswer = true;
    QString fileToOpen;
    bool printerAnswer = false;

    void information(const QString& text) override
    {
        boxes.append({QStringLiteral("information"), text});
    }
    void message(const QString& text) override { boxes.append({QStringLiteral("message"), text}); }
    void error(const QString& text) override { boxes.append({QStringLiteral("error"), text}); }
    bool confirm(const QString& text) override
    {
        boxes.append({QStringLiteral("confirm"), text});
        return confirmAnswer;
    }
    void report(const QString& text) override { boxes.append({QStringLiteral("report"), text}); }
    QString openFileName(const QString&) override { return fileToOpen; }
    bool printerSetup(QPrinter&) override { return printerAnswer; }
    QStringList texts() const
    {
        QStringList out;
        for (const Box& b : boxes)
            out << b.text;
        return out;
    }
};

using ScopedDialogs = ScopedInstall<Dialogs, setAppDialogs>;
