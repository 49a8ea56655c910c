// The Memory page: the slot box gbMemory with the 15 slot radio buttons
// rbM1..rbM15 and their count labels (built in code), the memory text mMemory,
// the Save/Print/Read buttons with the file-name label, and the progress of a
// running read with its Stop button.
#pragma once

#include "MemorySlots.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>

class QLabel;
class QRadioButton;

class InstrumentLink;

namespace Ui {
class MemoryPage;
}

class MemoryPage : public QWidget {
    Q_OBJECT

public:
    // The controls that send to the instrument: off while a long exchange
    // holds the channel.
    QList<QWidget*> sendingControls() const;
    static constexpr int SlotCount = MemorySlotCount;
    // Entries asked for by one "DU" block.
    static constexpr int BlockEntries = MemoryBlockEntries;

    explicit MemoryPage(InstrumentLink& host, QWidget* parent = nullptr);
    ~MemoryPage() override;

    // Decodes the replies to "LM" (the slot counts) and "DU" (one line of the
    // memory text). Neither reads a field beyond the last one. A "DU" reply
    // must hold exactly the block its command asked for, and only one reply
    // counts per command (MemoryBlockReadings): any other adds nothing, ends
    // a running read and throws ConversionError saying why.
    void decodeMemoryCounts(QStringList& fields);
    void decodeMemoryLine(QStringList& fields);
    // The page is shown (or the instrument's settings came in while it is
    // shown): asks for the slot counts ("LM").
    void pageEntered();

    // Creates the slot radio buttons and count labels inside gbMemory and
    // checks slot 1. Only the first call builds anything.
    void buildMemorySlots();
    // The checked slot, 1 to 15; 0 before the slots are built.
    int selectedSlot() const;
    // Text of slot s's count label; empty for a slot that does not exist.
    QString slotCount(int s) const;

    // Controls of slot s (1 to 15); null when it does not exist.
    QRadioButton* slotButton(int s) const;
    QLabel* slotCountLabel(int s) const;

    // The lines of the memory text as saved and printed: a line break at the
    // very end does not start another line; an empty text has no line.
    QStringList memoryLines() const;

    // Progress of the running (or last) read.
    struct ReadProgress {
        int slot = 0;
        qint64 blocksTotal = 0;    // blocks the read is to send
        qint64 blocksSent = 0;     // blocks sent so far
        qint64 blocksAnswered = 0; // of those, blocks whose reply was decoded
        qint64 entries = 0;        // readings received
        bool running = false;
        bool stopRequested = false;
        bool portLost = false; // ended because the port closed
        bool refused = false;  // ended because the channel refused a block
        QString badReply;      // ended because a reply did not hold its block: why
    };
    const ReadProgress& readProgress() const { return m_read; }

public slots:
    // A slot's radio button was clicked: that slot becomes the selected one.
    void RadioButtonXClick(int s);
    // Reads the selected slot block by block into mMemory.
    void bMemory_ReadClick();
    // Ends a running read after the block in flight.
    void bMemory_StopClick();
    void bMemory_SaveClick();
    void bMemory_PrintClick();

private:
    struct MemorySlot {
        QRadioButton* button = nullptr;
        QLabel* count = nullptr;
    };

    void readSlot(int slot, qint64 count);
    void showProgress();

    InstrumentLink& m_host;
    std::unique_ptr<Ui::MemoryPage> m_ui;
    std::array<MemorySlot, SlotCount> m_slots{};
    bool m_slotsBuilt = false;
    ReadProgress m_read;
    // The send whose "DU" reply was taken last: one reply per command.
    qint64 m_dumpAnswered = -1;
};
