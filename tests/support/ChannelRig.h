// The Diagnostic page, status panel and reply list built around a scripted
// port and a command channel, as the window shows them.
#pragma once

#include "ChannelView.h"
#include "ScriptedPort.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The Diagnostic page, status panel and reply list with the texts the window
// starts with, a scripted port, a channel on it and the view that shows the
// channel in those controls.
class ChannelRig {
public:
    ChannelRig();
    ~ChannelRig();

    QStringList terminalLines() const;
    QStringList errorLines() const;
    QStringList listItems() const;
    // Lamp: iOnline0 shown and iOnline1 hidden.
    bool lampBusy() const;
    bool lampIdle() const;
    QString count() const;
    // Puts the outstanding count at the number Text says in the panel's
    // integer syntax (0 when it says none), as the count to go on from.
    void setCount(const QString& text);

    std::unique_ptr<QWidget> window;
    QPlainTextEdit* terminal = nullptr;
    QLineEdit* sendEdit = nullptr;
    QPushButton* sendBtn = nullptr;
    QCheckBox* recordErrors = nullptr;
    QLineEdit* maxErrorEdit = nullptr;
    QPlainTextEdit* errorMemo = nullptr;
    QWidget* online0 = nullptr;
    QWidget* online1 = nullptr;
    QLineEdit* eError = nullptr;
    QListWidget* listBox = nullptr;

    ScriptedPort port;
    RecordingHandlers handlers;
    std::unique_ptr<CommandChannel> channel;
    std::unique_ptr<ChannelView> view;
};
