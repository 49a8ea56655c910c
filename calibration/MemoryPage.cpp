/*
 * Shows the instrument's memory slots and reads a chosen slot into the mMemory text. Replies to
 * "LM" set the slot count labels, and replies to "DU" become lines of text, unless the running
 * read claims them. buildMemorySlots creates the slot buttons and labels once. Read takes the
 * count from the selected slot's label and hands slot and count to MemoryRead, whose progressed
 * and lineRead signals drive showProgress and append text. Save and Print both work from
 * memoryLines.
 */
#include "MemoryPage.h"

#include "Dialogs.h"
#include "Errors.h"
#include "InstrumentLink.h"
#include "PanelFiles.h"
#include "TextUtils.h"
#include "ui_MemoryPage.h"

#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

// Only exactly 1 takes the singular: 0 gives "0 entries" and 3 gives "3 entries".
QString entriesText(qint64 entries)
{
    return entries == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(entries);
}

} // namespace

MemoryPage::MemoryPage(InstrumentLink& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_ui(std::make_unique<Ui::MemoryPage>()), m_read(host)
{
    m_ui->setupUi(this);
    // The link calls these lambdas with each reply's fields, and subscribing with this ties them
    // to the page's lifetime.
    m_host.replies().memoryCounts.subscribe(this,
                                            [this](QStringList& f) { decodeMemoryCounts(f); });
    m_host.replies().memoryLine.subscribe(this, [this](QStringList& f) { decodeMemoryLine(f); });
    // No read runs at construction; from here on showProgress decides Stop's state.
    m_ui->bMemory_Stop->setEnabled(false);
    connect(&m_read, &MemoryRead::progressed, this, &MemoryPage::showProgress);
    // Lines taken by a read go through the same MemoryTextLine formatting as lines decoded in
    // decodeMemoryLine, so mMemory holds one line format.
    connect(&m_read, &MemoryRead::lineRead, this, [this](const QStringList& readings) {
        m_ui->mMemory->appendPlainText(MemoryTextLine(readings));
    });
    connect(m_ui->bMemory_Read, &QPushButton::clicked, this, &MemoryPage::bMemory_ReadClick);
    connect(m_ui->bMemory_Stop, &QPushButton::clicked, this, &MemoryPage::bMemory_StopClick);
    connect(m_ui->bMemory_Save, &QPushButton::clicked, this, &MemoryPage::bMemory_SaveClick);
    connect(m_ui->bMemory_Print, &QPushButton::clicked, this, &MemoryPage::bMemory_PrintClick);
}

MemoryPage::~MemoryPage() = default;

void MemoryPage::pageEntered()
{
    m_host.CommsRequest(QStringLiteral("LM"));
}

void MemoryPage::buildMemorySlots()
{
    // A second call returns here, so the buttons and labels are never created twice inside
    // gbMemory.
    if (m_slotsBuilt)
        return;
    m_slotsBuilt = true;

    for (int s = 1; s <= SlotCount; ++s) {
        MemorySlot& slot = m_slots[s - 1];

        // The button and label are parented to gbMemory, which owns them; m_slots only keeps
        // pointers for lookup.
        slot.button = new QRadioButton(QString::number(s), m_ui->gbMemory);
        slot.button->setObjectName(QStringLiteral("rbM%1").arg(s));
        slot.button->setAccessibleName(QStringLiteral("Memory slot %1").arg(s));
        // Slots step 36 pixels apart: slot 1's button sits at x 16 and slot 15's at x 520, and
        // each label sits 4 pixels further right.
        slot.button->setGeometry(36 * s - 20, 24, 30, 17);
        // Only a user's click runs the handler.
        connect(slot.button, &QRadioButton::clicked, this, [this, s] { RadioButtonXClick(s); });

        // Until an "LM" reply sets it, the label reads "1024", and a Read parses whatever text the
        // label holds as the count.
        slot.count = new QLabel(QStringLiteral("1024"), m_ui->gbMemory);
        slot.count->setObjectName(QStringLiteral("lMemCount%1").arg(s));
        slot.count->setGeometry(36 * s - 16, 48, 48, 13);
        slot.count->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

        // The group box may already be on screen when the slots are added.
        slot.button->show();
        slot.count->show();
    }

    // Selecting from code must not look like a user's click.
    const QSignalBlocker blocker(m_slots[0].button);
    // The blocker releases the button's signals when it goes out of scope at the end of the
    // method.
    m_slots[0].button->setChecked(true);
}

int MemoryPage::selectedSlot() const
{
    // Radio buttons that share gbMemory as their parent are auto-exclusive, so the first checked
    // one found is the only one.
    for (int s = 1; s <= SlotCount; ++s) {
        const QRadioButton* button = m_slots[s - 1].button;
        if (button && button->isChecked())
            return s;
    }
    // Before the slots are built no button exists, and slotCount(0) then yields empty text.
    return 0;
}

QString MemoryPage::slotCount(int s) const
{
    const QLabel* label = slotCountLabel(s);
    return label ? label->text() : QString();
}

QRadioButton* MemoryPage::slotButton(int s) const
{
    // Only 1 to SlotCount map to the index s - 1; 0 or SlotCount + 1 yield null instead of
    // indexing out of the array.
    return s >= 1 && s <= SlotCount ? m_slots[s - 1].button : nullptr;
}

QLabel* MemoryPage::slotCountLabel(int s) const
{
    return s >= 1 && s <= SlotCount ? m_slots[s - 1].count : nullptr;
}

QStringList MemoryPage::memoryLines() const
{
    const QString text = m_ui->mMemory->toPlainText();
    if (text.isEmpty())
        return {};
    // "a\nb\n" splits to "a", "b" and "", and the trailing "" is dropped; a text of just "\n"
    // splits to two empty strings and keeps one.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// ---- Replies ---------------------------------------------------------------

void MemoryPage::decodeMemoryCounts(QStringList& fields)
{
    // A short reply sets the slots it has.
    const QStringList counts = MemoryCounts(fields);
    // Labels are looked up by number, so counts past SlotCount, or any count before the slots are
    // built, find no label and are dropped.
    for (int s = 1; s <= counts.size(); ++s) {
        if (QLabel* label = slotCountLabel(s))
            label->setText(counts.at(s - 1));
    }
}

void MemoryPage::decodeMemoryLine(QStringList& fields)
{
    // A block of a read: the read takes it from the feed.
    const qint64 serial = m_host.lastSendSerial();
    // The read compares the serial of the last send with its own blocks; when it claims the reply,
    // nothing is appended here.
    if (m_read.takesReplyTo(serial))
        return;
    // The command, with carriage returns removed, and its serial let takeOtherLine check the reply
    // against what was asked.
    const QString command = m_host.lastCommand().remove(QLatin1Char('\r'));
    m_ui->mMemory->appendPlainText(MemoryTextLine(m_read.takeOtherLine(command, serial, fields)));
}

// ---- User actions ----------------------------------------------------------

void MemoryPage::RadioButtonXClick(int s)
{
    // Radio-button behaviour already moved the check; nothing goes out.
    if (QRadioButton* button = slotButton(s); button && !button->isChecked())
        button->setChecked(true);
}

void MemoryPage::bMemory_ReadClick()
{
    // Pressed again while a read runs (the button is disabled then): one
    // read at a time, never two interleaved.
    if (m_read.running())
        return;
    const int slot = selectedSlot();
    int32_t count = 0;
    // On a false return from guardedAction no read starts; count stays 0 until the lambda assigns
    // it.
    if (!guardedAction([&] { count = StrToInt(slotCount(slot)); }))
        return;
    // A label reading "0", or a negative number, shows the message instead of starting a read.
    if (count <= 0) {
        appDialogs().information(QStringLiteral("Memory slot empty or error"));
        return;
    }
    // Slot and count are fixed here: a slot selected meanwhile changes nothing.
    m_read.run(slot, count);
}

void MemoryPage::bMemory_StopClick()
{
    // The reason text goes to the read along with the stop request.
    m_read.requestStop(QStringLiteral("Stop was pressed"));
}

void MemoryPage::bMemory_SaveClick()
{
    guardedAction([this] {
        QString name = TimeStampName(QStringLiteral("Mem "));
        QString shown = name;
        shown.chop(4); // ".txt"
        m_ui->lMemFilename->setText(shown);
        WriteTextLines(name, memoryLines());
    });
}

void MemoryPage::bMemory_PrintClick()
{
    guardedAction([this] { PrintLines(appPrinter(), memoryLines()); });
}

void MemoryPage::showProgress()
{
    // Two short lines beside the buttons; the read's whole sentence as the
    // hint.
    using End = MemoryRead::End;
    const ReadProgress& p = m_read.progress();
    const bool running = m_read.running();
    // Read stays off while running, and Stop goes off once a stop is requested, so neither can be
    // pressed twice.
    m_ui->bMemory_Read->setEnabled(!running);
    m_ui->bMemory_Stop->setEnabled(running && !m_read.stopRequested());
    QString state;
    // Refused and BadReply both show "Refused"; the tooltip carries the read's full sentence.
    switch (m_read.end()) {
    case End::Running:
        state = m_read.stopRequested() ? QStringLiteral("Stopping") : QStringLiteral("Reading");
        break;
    case End::Done:
        state = QStringLiteral("Read");
        break;
    case End::Stopped:
        state = QStringLiteral("Stopped");
        break;
    case End::PortLost:
        state = QStringLiteral("No port");
        break;
    case End::NoAnswer:
        state = QStringLiteral("No answer");
        break;
    case End::Refused:
    case End::BadReply:
        state = QStringLiteral("Refused");
        break;
    case End::NotSent:
        state = QStringLiteral("Not sent");
        break;
    }
    // Gives, for example, "Reading 3 of 10" on the first line and "96 entries" on the second.
    m_ui->lMemProgress->setText(
        QStringLiteral("%1 %2 of %3\n").arg(state).arg(p.blocksAnswered).arg(p.blocksTotal) +
        entriesText(p.entries));
    m_ui->lMemProgress->setToolTip(m_read.sentence());
}

QList<QWidget*> MemoryPage::sendingControls() const
{
    // Only Read is listed; Stop's state is set by showProgress.
    return {m_ui->bMemory_Read};
}
