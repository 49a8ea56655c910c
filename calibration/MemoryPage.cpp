#include "MemoryPage.h"

#include "Clock.h"
#include "Dialogs.h"
#include "Errors.h"
#include "InstrumentLink.h"
#include "PanelFiles.h"
#include "TextUtils.h"
#include "ui_MemoryPage.h"

#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>

namespace {

QString entriesText(qint64 entries)
{
    return entries == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(entries);
}

} // namespace

MemoryPage::MemoryPage(InstrumentLink& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_ui(std::make_unique<Ui::MemoryPage>())
{
    m_ui->setupUi(this);
    m_host.replies().memoryCounts.subscribe(this,
                                            [this](QStringList& f) { decodeMemoryCounts(f); });
    m_host.replies().memoryLine.subscribe(this, [this](QStringList& f) { decodeMemoryLine(f); });
    m_ui->bMemory_Stop->setEnabled(false);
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
    if (m_slotsBuilt)
        return;
    m_slotsBuilt = true;

    for (int s = 1; s <= SlotCount; ++s) {
        MemorySlot& slot = m_slots[s - 1];

        slot.button = new QRadioButton(QString::number(s), m_ui->gbMemory);
        slot.button->setObjectName(QStringLiteral("rbM%1").arg(s));
        slot.button->setAccessibleName(QStringLiteral("Memory slot %1").arg(s));
        slot.button->setGeometry(36 * s - 20, 24, 30, 17);
        // Only a user's click runs the handler.
        connect(slot.button, &QRadioButton::clicked, this, [this, s] { RadioButtonXClick(s); });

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
    m_slots[0].button->setChecked(true);
}

int MemoryPage::selectedSlot() const
{
    for (int s = 1; s <= SlotCount; ++s) {
        const QRadioButton* button = m_slots[s - 1].button;
        if (button && button->isChecked())
            return s;
    }
    return 0;
}

QString MemoryPage::slotCount(int s) const
{
    const QLabel* label = slotCountLabel(s);
    return label ? label->text() : QString();
}

QRadioButton* MemoryPage::slotButton(int s) const
{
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
    for (int s = 1; s <= counts.size(); ++s) {
        if (QLabel* label = slotCountLabel(s))
            label->setText(counts.at(s - 1));
    }
}

void MemoryPage::decodeMemoryLine(QStringList& fields)
{
    // A reply to a block of the read (the last one's may come after it ended).
    const bool ofRead = m_read.blocksAnswered < m_read.blocksSent;
    const QString command = m_host.lastCommand().remove(QLatin1Char('\r'));
    const qint64 serial = m_host.lastSendSerial();
    QStringList readings;
    try {
        // One reply per command: a second one (the same line twice, or a late
        // reply with the next) answers nothing.
        if (serial == m_dumpAnswered)
            throw ConversionError(
                QStringLiteral("a second reply to \"%1\" was left out").arg(command));
        m_dumpAnswered = serial;
        MemoryBlock block;
        if (!MemoryBlock::ofCommand(command, block))
            throw ConversionError(
                QStringLiteral("\"%1\" asks for no memory block: its reply was left out")
                    .arg(command));
        readings = MemoryBlockReadings(block, fields);
    } catch (const ConversionError& e) {
        if (ofRead && m_read.badReply.isEmpty()) {
            m_read.badReply = e.text();
            showProgress();
        }
        throw;
    }
    m_ui->mMemory->appendPlainText(MemoryTextLine(readings));
    if (ofRead) {
        ++m_read.blocksAnswered;
        m_read.entries += readings.size();
        showProgress();
    }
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
    if (m_read.running)
        return;
    const int slot = selectedSlot();
    int32_t count = 0;
    if (!guardedAction([&] { count = StrToInt(slotCount(slot)); }))
        return;
    if (count <= 0) {
        appDialogs().information(QStringLiteral("Memory slot empty or error"));
        return;
    }
    readSlot(slot, count);
}

void MemoryPage::readSlot(int slot, qint64 count)
{
    // Slot and count are fixed here: a slot selected meanwhile changes nothing.
    m_read = ReadProgress{};
    m_read.slot = slot;
    m_read.blocksTotal = MemoryBlockCount(count);
    m_read.running = true;
    m_ui->bMemory_Read->setEnabled(false);
    m_ui->bMemory_Stop->setEnabled(true);
    showProgress();

    // The page may go with the window while a send handles events.
    const QPointer<MemoryPage> alive(this);
    const auto finish = qScopeGuard([this, &alive] {
        if (!alive)
            return;
        m_read.running = false;
        m_ui->bMemory_Read->setEnabled(true);
        m_ui->bMemory_Stop->setEnabled(false);
        showProgress();
    });
    for (qint64 n = 0; n < m_read.blocksTotal; ++n) {
        // The send waits for the reply to the block in flight (its one wait);
        // Stop or a closed port keep the next block from going.
        const bool sent = m_host.sendUnless(MemoryBlockAt(slot, count, n).command(), [this] {
            return m_read.stopRequested || !m_host.portActive() || !m_read.badReply.isEmpty();
        });
        if (!alive)
            return;
        if (!sent && !m_read.badReply.isEmpty())
            break;
        if (!sent) {
            if (!m_read.stopRequested)
                m_read.portLost = !m_host.portActive();
            m_read.refused = !m_read.stopRequested && !m_read.portLost;
            break;
        }
        ++m_read.blocksSent;
        showProgress();
        appClock().sleep(MemoryBlockPauseMs);
    }
}

void MemoryPage::bMemory_StopClick()
{
    if (!m_read.running || m_read.stopRequested)
        return;
    m_read.stopRequested = true;
    m_ui->bMemory_Stop->setEnabled(false);
    showProgress();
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
    // Two short lines beside the buttons; the whole sentence as the hint.
    const ReadProgress& p = m_read;
    const bool stopped = p.stopRequested && p.blocksSent < p.blocksTotal;
    QString state;
    QString sentence;
    QString reason;
    if (p.running && p.stopRequested) {
        state = QStringLiteral("Stopping");
        sentence = QStringLiteral("Slot %1, stopping after the block in flight: %2");
    } else if (p.running) {
        state = QStringLiteral("Reading");
        sentence = QStringLiteral("Reading slot %1: %2");
    } else if (stopped) {
        state = QStringLiteral("Stopped");
        sentence = QStringLiteral("Slot %1 stopped: %2");
    } else if (!p.badReply.isEmpty()) {
        state = QStringLiteral("Refused");
        sentence = QStringLiteral("Slot %1 stopped: %2");
        reason = QStringLiteral("; ") + p.badReply;
    } else if (p.refused) {
        state = QStringLiteral("Not sent");
        sentence = QStringLiteral("Slot %1, the next block could not be sent: %2");
    } else if (p.portLost) {
        state = QStringLiteral("No port");
        sentence = QStringLiteral("Slot %1, port closed: %2");
    } else {
        state = QStringLiteral("Read");
        sentence = QStringLiteral("Slot %1 read: %2");
    }
    const QString blocks = QStringLiteral("%1 of %2").arg(p.blocksAnswered).arg(p.blocksTotal);
    m_ui->lMemProgress->setText(state + QLatin1Char(' ') + blocks + QLatin1Char('\n') +
                                entriesText(p.entries));
    m_ui->lMemProgress->setToolTip(sentence.arg(p.slot).arg(blocks + QStringLiteral(" blocks, ") +
                                                            entriesText(p.entries) +
                                                            QStringLiteral(" received")) +
                                   reason);
}

QList<QWidget*> MemoryPage::sendingControls() const
{
    return {m_ui->bMemory_Read};
}
