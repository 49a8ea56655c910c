// Link: the coefficient upload, one state machine for every front end. Nine
// lines ("X!", A, "Y!", B, "Z!", C, "R!", Rt0, "&R"); each after the first goes
// out when a block from the instrument has answered the one before, unless
// that block refuses it (a status that fails the status test): a refused line
// is not acknowledged, and the upload stops there, naming it. From its first
// line on the upload takes every received block from the command channel
// (takeBlocks) instead of the reply dispatcher; the answer to the last line
// goes the ordinary way.
//
// Nothing breaks into an upload: it holds the command channel, so every other
// send is refused while it runs. It ends after the ninth line, on cancel(),
// on stop() (the port went away), on end(), or when no block comes for 10 s
// (a timer on the program's clock); an upload that ends early says which line
// the instrument acknowledged last.
#pragma once

#include "Clock.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class CommandChannel;
struct UploadLine;

class CoefficientUpload : public QObject {
    Q_OBJECT

public:
    // Lines of a complete upload.
    static constexpr int Lines = 9;
    // An upload that receives no block for this long ends.
    static constexpr int SilenceLimitMs = 10000;

    // How an upload ended.
    enum class End { Done, Cancelled, Ended, PortClosed, NotSent, NoAnswer, Refused };

    // The upload through Channel; PortActive says whether the serial port is
    // open (a line that did not go out stopped it, or the port closed).
    CoefficientUpload(CommandChannel& channel, std::function<bool()> portActive,
                      QObject* parent = nullptr);
    // A running upload lets go of the channel.
    ~CoefficientUpload() override;

    // Starts uploading Texts (A, B, C, Rt0): holds the channel and sends the
    // first line. Nothing happens while an upload runs.
    void start(const QStringList& texts);
    bool running() const { return m_running; }
    // One step, run with every block the upload takes: a block whose status
    // fails the status test refuses the line sent last and stops the upload;
    // any other block (also part of a reply) acknowledges it, and the next
    // line goes out.
    void advance(const QByteArray& block);
    // The user cancelled: the upload ends, naming the line acknowledged last.
    void cancel();
    // Ends the upload early for Why (the port closed), naming the last
    // acknowledged line.
    void stop(const QString& why, End end = End::PortClosed);
    // Asks a running upload to stop for Why (End::Cancelled) at the next line
    // boundary where the instrument waits for no value: when the block
    // answering a value line comes, before the next line goes. A head line
    // ("X!") is always followed by its value.
    void requestStop(const QString& why);
    // Ends a running upload at once ("Upload ended after n of 9 lines");
    // nothing happens when none runs.
    void end();

    // Lines sent and acknowledged so far in this upload.
    int linesSent() const { return m_linesSent; }
    int linesAcknowledged() const { return m_linesAcked; }

signals:
    // The upload started (True) or ended (False).
    void runningChanged(bool running);
    // A block from the instrument came, before the upload judges it (a stop
    // asked now applies to it).
    void blockArrived();
    // What the upload is doing now.
    void progress(const QString& text);
    // The upload ended with Text; Stopped: it stopped short of its nine
    // lines for a fault, which a front end reports as an error.
    void finished(const QString& text, CoefficientUpload::End end, bool stopped);

private:
    // Says "Sending line n of 9: what" and sends line N (from 1); false when
    // it did not go out (the upload then has ended).
    bool sendLine(int line);
    void finish(const QString& text, End end, bool stopped = false);

    CommandChannel& m_channel;
    std::function<bool()> m_portActive;
    QList<UploadLine> m_lines;
    bool m_running = false;
    // Lines of the running upload sent so far, and the last one acknowledged.
    int m_linesSent = 0;
    int m_linesAcked = 0;
    int m_holdToken = 0;
    // Why the upload is to stop at the next boundary; empty: it goes on.
    QString m_stopRequest;
    ClockTimer m_silence;
    // Counts starts and ends: a step whose send waited while the upload was
    // ended or started again does nothing more.
    int m_run = 0;
};
