#include "ChannelView.h"

#include "CommandChannel.h"
#include "TextUtils.h"

#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QWidget>

#include <limits>

namespace {

// Records kept when MaxErrorEdit does not hold an integer, and at most.
constexpr int DefaultMaxRecords = 256;
constexpr int MostRecords = 10000;

// The panel's integer syntax (see StrToInt); false when the text is none.
bool readInteger(const QString& text, int& value)
{
    if (!IsIntInRange(text, INT32_MIN, INT32_MAX))
        return false;
    value = StrToInt(text);
    return true;
}

int lineCount(const QPlainTextEdit& memo)
{
    return memo.document()->isEmpty() ? 0 : memo.document()->blockCount();
}

// Removes Count whole lines of Memo from line First (from 0) on, in one edit.
void removeLines(QPlainTextEdit& memo, int first, int count)
{
    QTextDocument* doc = memo.document();
    if (count <= 0)
        return;
    if (first == 0 && count >= doc->blockCount()) {
        memo.clear();
        return;
    }
    QTextCursor cursor(doc->findBlockByNumber(first));
    const QTextBlock after = doc->findBlockByNumber(first + count);
    if (after.isValid()) {
        cursor.setPosition(after.position(), QTextCursor::KeepAnchor);
    } else {
        // Up to the end: the line break before the first removed line goes too.
        cursor.movePosition(QTextCursor::PreviousCharacter);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
}

} // namespace

ChannelView::ChannelView(CommandChannel& channel, const ChannelControls& controls, QObject* parent)
    : QObject(parent), m_channel(channel), m_ui(controls)
{
    // The trace only grows; undo history would keep a second copy of it.
    if (m_ui.Terminal)
        m_ui.Terminal->setUndoRedoEnabled(false);
    if (m_ui.ErrorMemo)
        m_ui.ErrorMemo->setUndoRedoEnabled(false);

    connect(&channel, &CommandChannel::traced, this, &ChannelView::appendTerminal);
    connect(&channel, &CommandChannel::portErrorRecorded, this, [this](const QString& record) {
        if (m_ui.CBRecordErrors && m_ui.CBRecordErrors->isChecked())
            appendErrorRecord(record);
    });
    // Kept whatever CBRecordErrors says: a reply that could not be decoded is
    // worth seeing even when write errors are not.
    connect(&channel, &CommandChannel::decodeFailed, this, &ChannelView::appendErrorRecord);
    connect(&channel, &CommandChannel::busyChanged, this, &ChannelView::showBusy);
    connect(&channel, &CommandChannel::outstandingCountChanged, this, [this](int count) {
        if (m_ui.eError)
            m_ui.eError->setText(QString::number(count));
    });
    connect(&channel, &CommandChannel::replyFieldsChanged, this, [this](const QStringList& fields) {
        if (!m_ui.ListBox1)
            return;
        m_ui.ListBox1->clear();
        m_ui.ListBox1->addItems(fields);
    });
    connect(&channel, &CommandChannel::writeInFlight, this, [this](bool writing) {
        if (m_ui.SendBtn)
            m_ui.SendBtn->setEnabled(!writing);
    });
    if (m_ui.SendBtn)
        connect(m_ui.SendBtn, &QPushButton::clicked, this, &ChannelView::SendBtnClick);
    if (m_ui.SendEdit)
        m_ui.SendEdit->installEventFilter(this);
}

void ChannelView::SendBtnClick()
{
    if (m_ui.SendEdit && !m_ui.SendEdit->text().isEmpty())
        m_channel.CommsRequest(m_ui.SendEdit->text());
}

void ChannelView::SendEditKeyPress(QChar key)
{
    if (key == QLatin1Char('\r'))
        SendBtnClick();
}

bool ChannelView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui.SendEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            SendEditKeyPress(QLatin1Char('\r'));
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ChannelView::appendTerminal(const QStringList& lines)
{
    if (!m_ui.Terminal || lines.isEmpty())
        return;
    m_ui.Terminal->appendPlainText(lines.join(QLatin1Char('\n')));
    // Trimmed in steps of a twentieth, so that a week of traffic keeps the
    // newest lines without trimming at every line.
    QTextDocument* doc = m_ui.Terminal->document();
    const int limit = qMax(1, m_traceLimit);
    if (doc->blockCount() - 1 <= limit + limit / 20)
        return;
    const int drop = doc->blockCount() - 1 - limit;
    removeLines(*m_ui.Terminal, 1, drop); // line 0 says what was dropped
    m_traceDropped += drop;
    QTextCursor first(doc->firstBlock());
    first.select(QTextCursor::BlockUnderCursor);
    first.insertText(QStringLiteral("Terminal (%1 older lines dropped)").arg(m_traceDropped));
}

void ChannelView::appendErrorRecord(const QString& line)
{
    if (!m_ui.ErrorMemo)
        return;
    int keep = DefaultMaxRecords;
    if (m_ui.MaxErrorEdit && !readInteger(m_ui.MaxErrorEdit->text(), keep))
        keep = DefaultMaxRecords;
    keep = qBound(0, keep, MostRecords); // a negative limit keeps nothing
    removeLines(*m_ui.ErrorMemo, 0, lineCount(*m_ui.ErrorMemo) - keep);
    m_ui.ErrorMemo->appendPlainText(line);
}

void ChannelView::showBusy(bool busy)
{
    // The lamp that comes on is shown before the other goes off.
    QWidget* shown = busy ? m_ui.iOnline0 : m_ui.iOnline1;
    QWidget* hidden = busy ? m_ui.iOnline1 : m_ui.iOnline0;
    if (shown)
        shown->setVisible(true);
    if (hidden)
        hidden->setVisible(false);
}
