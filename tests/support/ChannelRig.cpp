/*
 * Gives tests a widget window with the controls a ChannelView expects, drives a CommandChannel on
 * the rig's port through that view, and reads the widgets back as lines, items, lamp states and a
 * count. The constructor builds the widgets, then the channel, then the view over both, attaches
 * the handlers and resets the channel's state. The destructor takes these apart in the reverse
 * order.
 */
#include "ChannelRig.h"

#include "TextUtils.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QWidget>
#include <cstdint>

namespace {

// QTextDocument always has at least one block, so without this check an empty memo would read as
// one empty line instead of none.
QStringList memoLines(const QPlainTextEdit* memo)
{
    QStringList out;
    if (memo->document()->isEmpty())
        return out;
    for (QTextBlock b = memo->document()->firstBlock(); b.isValid(); b = b.next())
        out << b.text();
    return out;
}

} // namespace

ChannelRig::ChannelRig() : window(std::make_unique<QWidget>())
{
    QWidget* w = window.get();
    terminal = new QPlainTextEdit(QStringLiteral("Terminal"), w);
    sendEdit = new QLineEdit(QStringLiteral("su"), w);
    sendBtn = new QPushButton(QStringLiteral("Send"), w);
    recordErrors = new QCheckBox(QStringLiteral("CBRecordErrors"), w);
    recordErrors->setChecked(true);
    maxErrorEdit = new QLineEdit(QStringLiteral("999"), w);
    errorMemo = new QPlainTextEdit(QStringLiteral("ErrorMemo"), w);
    online0 = new QWidget(w);
    online1 = new QWidget(w);
    eError = new QLineEdit(QStringLiteral("0"), w);
    eError->setReadOnly(true);
    listBox = new QListWidget(w);

    ChannelControls controls;
    controls.Terminal = terminal;
    controls.SendEdit = sendEdit;
    controls.SendBtn = sendBtn;
    controls.CBRecordErrors = recordErrors;
    controls.MaxErrorEdit = maxErrorEdit;
    controls.ErrorMemo = errorMemo;
    controls.iOnline0 = online0;
    controls.iOnline1 = online1;
    controls.eError = eError;
    controls.ListBox1 = listBox;
    channel = std::make_unique<CommandChannel>(port);
    view = std::make_unique<ChannelView>(*channel, controls);
    handlers.attach(*channel);
    channel->resetState();
}

ChannelRig::~ChannelRig()
{
    // The view also refers to the channel, so it goes first. The channel follows, and the window
    // with its widgets is freed last when the members are destroyed.
    view.reset(); // before the widgets it points at
    channel.reset();
}

QStringList ChannelRig::terminalLines() const
{
    return memoLines(terminal);
}

QStringList ChannelRig::errorLines() const
{
    return memoLines(errorMemo);
}

QStringList ChannelRig::listItems() const
{
    QStringList out;
    for (int i = 0; i < listBox->count(); ++i)
        out << listBox->item(i)->text();
    return out;
}

bool ChannelRig::lampBusy() const
{
    // Busy means online0 is shown and online1 is hidden, and lampIdle is the reverse. When both
    // are shown or both hidden, both calls are false. isHidden is used because the window is never
    // shown, so isVisible would always be false.
    return !online0->isHidden() && online1->isHidden();
}

bool ChannelRig::lampIdle() const
{
    return online0->isHidden() && !online1->isHidden();
}

QString ChannelRig::count() const
{
    return eError->text();
}

void ChannelRig::setCount(const QString& text)
{
    // Text that is not an integer within 32-bit range, such as "abc" or "99999999999", sets the
    // outstanding count to 0.
    const bool readable = IsIntInRange(text, INT32_MIN, INT32_MAX);
    channel->setOutstandingCount(readable ? StrToInt(text) : 0);
}
