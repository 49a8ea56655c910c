/*
 * A modal dialog for a serial port's advanced settings, laid out as four group boxes whose widgets
 * the Impl holds. LoadDialogFromPort copies a TSerialPortNG's settings into the widgets and
 * ApplyDialogToPort writes them back, both reaching the widgets through the dialog's d pointer.
 * Between the two, accept() refuses to close until the baud rate and every numeric entry hold a
 * whole number in range. Apply skips any entry that still does not, and sets the port's active
 * state last.
 */
#include "SerialNGAdvDLG.h"

#include "Registry.h"
#include "SerialPortNG.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {
// 16 MiB (16777216 bytes), the largest block size accepted both by accept() and by
// ApplyDialogToPort.
constexpr int kMaxBytes = 16 * 1024 * 1024;

// A whole-number entry and the range it must lie in.
struct NumberEntry {
    // The lo..hi range is inclusive, and lo, hi and label are quoted in the warning accept()
    // shows.
    QLineEdit* edit;
    QString label;
    int lo;
    int hi;
};
} // namespace

// Raw pointers to widgets created with a Qt parent inside the dialog, so Qt's parent chain deletes
// them with the dialog; Impl only refers to them.
struct TSerialNGAdvDLG::Impl {
    QComboBox* port = nullptr;
    QComboBox* baudRate = nullptr;
    QComboBox* dataBits = nullptr;
    QComboBox* stopBits = nullptr;
    QComboBox* parity = nullptr;
    QComboBox* flowControl = nullptr;
    QCheckBox* openPort = nullptr;
    QLineEdit* rtoChar = nullptr;
    QLineEdit* rtoExtra = nullptr;
    QLineEdit* clusterSize = nullptr;
    QLineEdit* wtoChar = nullptr;
    QLineEdit* wtoExtra = nullptr;
    QCheckBox* xtoAuto = nullptr;
    QLineEdit* xonChar = nullptr;
    QLineEdit* xoffChar = nullptr;
    QLineEdit* xonLimDiv = nullptr;
    QLineEdit* xoffLimDiv = nullptr;
    QCheckBox* parityReplacement = nullptr;
    QLineEdit* parityChar = nullptr;
    QCheckBox* stripNulls = nullptr;
    QLineEdit* errorNoise = nullptr;
    QLineEdit* eventChar = nullptr;
    std::vector<NumberEntry> numbers; // in the order they are checked

    // The first entry that does not hold a number in its range, or null.
    const NumberEntry* firstInvalid() const;
};

namespace {
// Each widget gets an object name, by which QObject::findChild can locate it.
QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

QComboBox* comboBox(QWidget* parent, const char* name, const QStringList& items)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    return c;
}

// Through unsigned char so a byte above 127 is shown as 128..255, never negative: the byte 0xFF
// gives "255".
QString charCode(char c)
{
    return QString::number(static_cast<unsigned char>(c));
}

// Both bounds are inclusive; value is written by the parse even when the range check then fails.
bool numberIn(const QString& text, int lo, int hi, int& value)
{
    return Registry::parseInteger(text, value) && value >= lo && value <= hi;
}
} // namespace

// Walks numbers in order and returns a pointer into the vector, valid as long as numbers is not
// reassigned.
const NumberEntry* TSerialNGAdvDLG::Impl::firstInvalid() const
{
    for (const NumberEntry& n : numbers) {
        int v = 0;
        if (!numberIn(n.edit->text(), n.lo, n.hi, v))
            return &n;
    }
    return nullptr;
}

TSerialNGAdvDLG::TSerialNGAdvDLG(QWidget* parent) : QDialog(parent), d(std::make_unique<Impl>())
{
    setWindowTitle(QStringLiteral("Serial Advanced Settings"));
    setObjectName(QStringLiteral("SerialNGAdvDLG"));

    auto* portBox = new QGroupBox(QStringLiteral("Port"), this);
    auto* portForm = new QFormLayout(portBox);
    // Starts empty; LoadDialogFromPort fills it.
    d->port = comboBox(portBox, "cbPort", {});
    d->port->setEditable(true);
    // NoInsert keeps typed names out of the list, so only updatePortList grows it.
    d->port->setInsertPolicy(QComboBox::NoInsert);
    // The box's own completion would turn a typed /dev/pts/1 into a listed
    // /dev/pts/10.
    d->port->setCompleter(nullptr);
    d->baudRate =
        comboBox(portBox, "cbBaudRate",
                 {QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
                  QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400"),
                  QStringLiteral("57600"), QStringLiteral("115200")});
    // Any rate may be typed; accept() limits it to 1..4000000.
    d->baudRate->setEditable(true);
    d->baudRate->setInsertPolicy(QComboBox::NoInsert);
    // Index i means i + 5 data bits, the mapping Load and Apply both use: 8 bits is index 3.
    d->dataBits = comboBox(
        portBox, "cbDataBits",
        {QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
    // The index (0 for 1, 1 for 1.5, 2 for 2) is passed to the port unchanged, as are the parity
    // and flow-control indices.
    d->stopBits = comboBox(portBox, "cbStopBits",
                           {QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
    d->parity = comboBox(portBox, "cbParity",
                         {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
                          QStringLiteral("Mark"), QStringLiteral("Space")});
    d->flowControl =
        comboBox(portBox, "cbFlowControl",
                 {QStringLiteral("None"), QStringLiteral("RTS/CTS"), QStringLiteral("XON/XOFF")});
    d->openPort = checkBox(portBox, "chkOpenPort", QStringLiteral("Open port"));
    portForm->addRow(QStringLiteral("&Port:"), d->port);
    portForm->addRow(QStringLiteral("&Baud rate:"), d->baudRate);
    portForm->addRow(QStringLiteral("&Data bits:"), d->dataBits);
    portForm->addRow(QStringLiteral("&Stop bits:"), d->stopBits);
    portForm->addRow(QStringLiteral("P&arity:"), d->parity);
    portForm->addRow(QStringLiteral("&Flow control:"), d->flowControl);
    portForm->addRow(QString(), d->openPort);

    auto* timingBox = new QGroupBox(QStringLiteral("Timing"), this);
    auto* timingForm = new QFormLayout(timingBox);
    d->rtoChar = lineEdit(timingBox, "eRTOCharDelayTime");
    d->rtoExtra = lineEdit(timingBox, "eRTOExtraDelayTime");
    d->clusterSize = lineEdit(timingBox, "eClusterSize");
    d->wtoChar = lineEdit(timingBox, "eWTOCharDelayTime");
    d->wtoExtra = lineEdit(timingBox, "eWTOExtraDelayTime");
    d->xtoAuto =
        checkBox(timingBox, "chkXTOAuto", QStringLiteral("Character time from the baud rate"));
    timingForm->addRow(QStringLiteral("Receive, per character (us):"), d->rtoChar);
    timingForm->addRow(QStringLiteral("Receive, extra (ms):"), d->rtoExtra);
    timingForm->addRow(QStringLiteral("Block size (bytes):"), d->clusterSize);
    timingForm->addRow(QStringLiteral("Send, per character (us):"), d->wtoChar);
    timingForm->addRow(QStringLiteral("Send, extra (ms):"), d->wtoExtra);
    timingForm->addRow(QString(), d->xtoAuto);

    auto* flowBox = new QGroupBox(QStringLiteral("Software handshake"), this);
    auto* flowForm = new QFormLayout(flowBox);
    d->xonChar = lineEdit(flowBox, "eXONChar");
    d->xoffChar = lineEdit(flowBox, "eXOFFChar");
    d->xonLimDiv = lineEdit(flowBox, "eXONLimDiv");
    d->xoffLimDiv = lineEdit(flowBox, "eXOFFLimDiv");
    flowForm->addRow(QStringLiteral("XON character (code):"), d->xonChar);
    flowForm->addRow(QStringLiteral("XOFF character (code):"), d->xoffChar);
    flowForm->addRow(QStringLiteral("XON limit (%):"), d->xonLimDiv);
    flowForm->addRow(QStringLiteral("XOFF limit (%):"), d->xoffLimDiv);

    auto* errorBox = new QGroupBox(QStringLiteral("Errors and characters"), this);
    auto* errorForm = new QFormLayout(errorBox);
    d->parityReplacement = checkBox(errorBox, "chkParityErrorReplacement",
                                    QStringLiteral("Replace bytes with parity errors"));
    d->parityChar = lineEdit(errorBox, "eParityErrorChar");
    d->stripNulls =
        checkBox(errorBox, "chkStripNullChars", QStringLiteral("Remove NUL characters"));
    d->errorNoise = lineEdit(errorBox, "eErrorNoise");
    d->eventChar = lineEdit(errorBox, "eEventChar");
    errorForm->addRow(QString(), d->parityReplacement);
    errorForm->addRow(QStringLiteral("Replacement (code):"), d->parityChar);
    errorForm->addRow(QString(), d->stripNulls);
    errorForm->addRow(QStringLiteral("Error level:"), d->errorNoise);
    errorForm->addRow(QStringLiteral("Event character (code):"), d->eventChar);

    // These ranges are repeated in the withNumber calls of ApplyDialogToPort; a range changed here
    // and not there lets accept() pass a value Apply ignores, or refuse one Apply would take.
    d->numbers = {
        {d->rtoChar, QStringLiteral("Receive, per character"), 0, 1000000},
        {d->rtoExtra, QStringLiteral("Receive, extra"), 0, 3600000},
        {d->clusterSize, QStringLiteral("Block size"), 1, kMaxBytes},
        {d->wtoChar, QStringLiteral("Send, per character"), 0, 1000000},
        {d->wtoExtra, QStringLiteral("Send, extra"), 0, 3600000},
        {d->xonChar, QStringLiteral("XON character"), 0, 255},
        {d->xoffChar, QStringLiteral("XOFF character"), 0, 255},
        {d->xonLimDiv, QStringLiteral("XON limit"), 0, 100},
        {d->xoffLimDiv, QStringLiteral("XOFF limit"), 0, 100},
        {d->parityChar, QStringLiteral("Replacement"), 0, 255},
        {d->errorNoise, QStringLiteral("Error level"), 0, 255},
        {d->eventChar, QStringLiteral("Event character"), 0, 255},
    };

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("bOK"));
    // As the default button, Enter runs accept() and its checks.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("bCancel"));
    // accept and reject are virtual in QDialog, so these connections and Escape or closing the
    // window all reach the overrides below.
    connect(ok, &QPushButton::clicked, this, &TSerialNGAdvDLG::accept);
    connect(cancel, &QPushButton::clicked, this, &TSerialNGAdvDLG::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(portBox, 0, 0);
    grid->addWidget(timingBox, 0, 1);
    grid->addWidget(flowBox, 1, 0);
    grid->addWidget(errorBox, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // Made with this as parent, the layout becomes the dialog's own.
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
}

TSerialNGAdvDLG::~TSerialNGAdvDLG() = default;

int TSerialNGAdvDLG::exec()
{
    return QDialog::exec();
}

void TSerialNGAdvDLG::accept()
{
    int baud = 0;
    // The baud rate is checked before the other entries, so it is the first complaint; after a
    // warning the dialog stays open with focus on the bad field.
    if (!numberIn(d->baudRate->currentText(), 1, 4000000, baud)) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("Baud rate: enter a whole number from 1 to 4000000."));
        d->baudRate->setFocus();
        return;
    }
    if (const NumberEntry* bad = d->firstInvalid()) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("%1: enter a whole number from %2 to %3.")
                                 .arg(bad->label)
                                 .arg(bad->lo)
                                 .arg(bad->hi));
        // Selecting the text lets the user type over the bad value at once.
        bad->edit->setFocus();
        bad->edit->selectAll();
        return;
    }
    // Result 1, which equals QDialog::Accepted, is what exec() returns on OK.
    done(1);
}

void TSerialNGAdvDLG::reject()
{
    // Result 2, not QDialog::Rejected (0), is what exec() returns on Cancel, Escape or closing the
    // window; callers compare against 2.
    done(2);
}

void LoadDialogFromPort(TSerialNGAdvDLG& dialog, TSerialPortNG& port)
{
    TSerialNGAdvDLG::Impl& d = *dialog.d;

    // The list only grows; it is kept in alphabetical order, letter case ignored.
    QStringList names;
    for (int i = 0; i < d.port->count(); ++i)
        names.append(d.port->itemText(i));
    // updatePortList takes the names already listed and returns the index to select in the list it
    // leaves, negative for none; the combo is then refilled from that list.
    const int selected = port.updatePortList(names);
    d.port->clear();
    d.port->addItems(names);
    d.port->setCurrentIndex(selected);
    // With nothing selected the edit text is cleared, so no earlier name is left showing.
    if (selected < 0)
        d.port->clearEditText();

    // setCurrentText on the editable box shows a rate even when it is not in the list.
    d.baudRate->setCurrentText(QString::number(port.BaudRate()));
    d.dataBits->setCurrentIndex(port.DataBits() - 5);
    d.stopBits->setCurrentIndex(port.StopBits());
    d.parity->setCurrentIndex(port.ParityType());
    d.flowControl->setCurrentIndex(port.FlowControl());
    d.openPort->setChecked(port.Active());
    d.rtoChar->setText(QString::number(port.RTOCharDelayTime()));
    d.rtoExtra->setText(QString::number(port.RTOExtraDelayTime()));
    d.clusterSize->setText(QString::number(port.ClusterSize()));
    d.wtoChar->setText(QString::number(port.WTOCharDelayTime()));
    d.wtoExtra->setText(QString::number(port.WTOExtraDelayTime()));
    d.xtoAuto->setChecked(port.XTOAuto());
    // Characters appear as their byte codes, which the line edits take back as numbers 0..255.
    d.xonChar->setText(charCode(port.XONChar()));
    d.xoffChar->setText(charCode(port.XOFFChar()));
    d.xonLimDiv->setText(QString::number(port.XONLimDiv()));
    d.xoffLimDiv->setText(QString::number(port.XOFFLimDiv()));
    d.parityReplacement->setChecked(port.ParityErrorReplacement());
    d.parityChar->setText(charCode(port.ParityErrorChar()));
    d.stripNulls->setChecked(port.StripNullChars());
    d.errorNoise->setText(QString::number(port.ErrorNoise()));
    d.eventChar->setText(charCode(port.EventChar()));
}

// An entry that does not hold a valid number leaves its setting unchanged.
void ApplyDialogToPort(TSerialNGAdvDLG& dialog, TSerialPortNG& port)
{
    TSerialNGAdvDLG::Impl& d = *dialog.d;
    // set runs only for text that parses into lo..hi; otherwise the port keeps its setting.
    auto withNumber = [](QLineEdit* e, int lo, int hi, auto set) {
        int v = 0;
        if (numberIn(e->text(), lo, hi, v))
            set(v);
    };
    // 0..255 goes through unsigned char, so 200 becomes the byte 0xC8 and charCode turns it back
    // into "200".
    auto asChar = [](int v) { return static_cast<char>(static_cast<unsigned char>(v)); };

    // A blank or all-space port name leaves the port's name unchanged.
    const QString name = d.port->currentText().trimmed();
    if (!name.isEmpty())
        port.setCommPort(name);
    int baud = 0;
    if (numberIn(d.baudRate->currentText(), 1, 4000000, baud))
        port.setBaudRate(baud);
    // Reverses the index mapping of LoadDialogFromPort: index 3 gives 8 data bits.
    port.setDataBits(d.dataBits->currentIndex() + 5);
    port.setStopBits(d.stopBits->currentIndex());
    port.setParityType(d.parity->currentIndex());
    port.setFlowControl(d.flowControl->currentIndex());
    withNumber(d.rtoChar, 0, 1000000, [&](int v) { port.setRTOCharDelayTime(v); });
    withNumber(d.rtoExtra, 0, 3600000, [&](int v) { port.setRTOExtraDelayTime(v); });
    withNumber(d.clusterSize, 1, kMaxBytes, [&](int v) { port.setClusterSize(v); });
    withNumber(d.wtoChar, 0, 1000000, [&](int v) { port.setWTOCharDelayTime(v); });
    withNumber(d.wtoExtra, 0, 3600000, [&](int v) { port.setWTOExtraDelayTime(v); });
    port.setXTOAuto(d.xtoAuto->isChecked());
    withNumber(d.xonChar, 0, 255, [&](int v) { port.setXONChar(asChar(v)); });
    withNumber(d.xoffChar, 0, 255, [&](int v) { port.setXOFFChar(asChar(v)); });
    withNumber(d.xonLimDiv, 0, 100, [&](int v) { port.setXONLimDiv(v); });
    withNumber(d.xoffLimDiv, 0, 100, [&](int v) { port.setXOFFLimDiv(v); });
    port.setParityErrorReplacement(d.parityReplacement->isChecked());
    withNumber(d.parityChar, 0, 255, [&](int v) { port.setParityErrorChar(asChar(v)); });
    port.setStripNullChars(d.stripNulls->isChecked());
    withNumber(d.errorNoise, 0, 255, [&](int v) { port.setErrorNoise(v); });
    withNumber(d.eventChar, 0, 255, [&](int v) { port.setEventChar(asChar(v)); });
    // The active state is set after every other setting, so the port is opened or closed only once
    // they are all in place.
    port.setActive(d.openPort->isChecked());
}
