// The Memory page: the slot box gbMemory with the 15 slot radio buttons
// rbM1..rbM15 and their count labels (built in code), the memory text mMemory,
// the Save/Print/Read buttons with the file-name label, and the progress of a
// running read with its Stop button.
#pragma once

#include "MemoryRead.h"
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
    // memory text). Neither reads a field beyond the last one. A reply to a
    // block of a read is the read's (MemoryRead takes it from the link's
    // feed). Any other "DU" reply must hold exactly the block its command
    // asked for, and only one reply counts per command (MemoryBlockReadings):
    // any other adds nothing and throws ConversionError saying why.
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

    // The running (or last) read, and its progress.
    using ReadProgress = MemoryRead::Progress;
    const ReadProgress& readProgress() const { return m_read.progress(); }
    const MemoryRead& read() const { return m_read; }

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

    void showProgress();

    InstrumentLink& m_host;
    std::unique_ptr<Ui::MemoryPage> m_ui;
    std::array<MemorySlot, SlotCount> m_slots{};
    bool m_slotsBuilt = false;
    MemoryRead m_read;
};
