/*
 * Edits a bath controller's serial port, line format, command templates, set-point bounds and
 * reply limit as a BathProfile. The constructor builds the controls, names each one for lookup by
 * objectName, and loads the stored profile from the Registry, falling back to BathProfile's
 * defaults when the settings cannot be read. profile() turns the controls back into a profile and
 * throws ConversionError on a bad baud rate; runTest and accept both go through it and through
 * BathProfile::problem before they use the profile. The Test runs in the BathTest member, whose
 * finished signal re-enables the button and shows the words, and both OK and Cancel cancel a test
 * still running.
 */
#include "BathControllerDialog.h"

#include "Dialogs.h"
#include "Errors.h"
#include "Registry.h"
#include "SerialPortNG.h"
#include "TextUtils.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Sets the objectName and returns the same pointer, so a control can be created and named in one
// expression.
template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QDoubleSpinBox* setPointBox(const char* name)
{
    auto* box = named(new QDoubleSpinBox, name);
    box->setLocale(QLocale::c()); // a full stop whatever the locale
    // Runs from absolute zero in Celsius upward; three decimals give millidegrees.
    box->setRange(-273.15, 3000.0);
    box->setDecimals(3);
    box->setSuffix(QStringLiteral(" °C"));
    return box;
}

} // namespace

BathControllerDialog::BathControllerDialog(QWidget* parent,
                                           std::function<void(QStringList&)> lister)
    : QDialog(parent), m_lister(std::move(lister))
{
    setWindowTitle(QStringLiteral("Bath controller"));

    m_port = named(new QComboBox, "cbPort");
    m_port->setEditable(true);
    // With NoInsert, typed text becomes the current text but is never added to the list.
    m_port->setInsertPolicy(QComboBox::NoInsert);
    m_baud = named(new QComboBox, "cbBaud");
    m_baud->setEditable(true);
    m_baud->setInsertPolicy(QComboBox::NoInsert);
    // Editable so that a rate not listed can be typed; profile() then checks it lies between 1 and
    // 4000000.
    m_baud->addItems({"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
    m_dataFormat = named(new QComboBox, "cbDataFormat");
    m_dataFormat->setEditable(true);
    m_dataFormat->setInsertPolicy(QComboBox::NoInsert);
    m_dataFormat->addItems({"8N1", "8N2", "8E1", "8O1", "7E1", "7O1", "7E2", "7O2"});
    m_lineEnd = named(new QComboBox, "cbLineEnd");
    // Not editable, so lineEndFromName only ever receives one of these three names.
    m_lineEnd->addItems({"CR LF", "CR", "LF"});
    m_setCommand = named(new QLineEdit, "eSetCommand");
    m_setCommand->setToolTip(QStringLiteral("{t} stands for the set point in °C"));
    m_readSetPoint = named(new QLineEdit, "eReadSetPointCommand");
    m_readTemperature = named(new QLineEdit, "eReadTemperatureCommand");
    m_lowest = setPointBox("sbLowest");
    m_highest = setPointBox("sbHighest");
    m_replyLimit = named(new QSpinBox, "sbReplyLimit");
    m_replyLimit->setLocale(QLocale::c());
    // From 100 ms to 600000 ms, that is ten minutes, in steps of 100 ms.
    m_replyLimit->setRange(100, 600000);
    m_replyLimit->setSingleStep(100);
    m_replyLimit->setSuffix(QStringLiteral(" ms"));
    m_testButton = named(new QPushButton(QStringLiteral("Test")), "bTest");
    m_testResult = named(new QLabel, "lTestResult");
    m_testResult->setWordWrap(true);
    m_testResult->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Port:"), m_port);
    form->addRow(QStringLiteral("Baud:"), m_baud);
    form->addRow(QStringLiteral("Data format:"), m_dataFormat);
    form->addRow(QStringLiteral("Line end:"), m_lineEnd);
    form->addRow(QStringLiteral("Set the set point:"), m_setCommand);
    form->addRow(QStringLiteral("Read the set point:"), m_readSetPoint);
    form->addRow(QStringLiteral("Read the temperature:"), m_readTemperature);
    form->addRow(QStringLiteral("Lowest allowed set point:"), m_lowest);
    form->addRow(QStringLiteral("Highest allowed set point:"), m_highest);
    form->addRow(QStringLiteral("Reply limit:"), m_replyLimit);

    auto* testRow = new QHBoxLayout;
    testRow->addWidget(m_testButton, 0, Qt::AlignTop);
    testRow->addWidget(m_testResult, 1);

    auto* buttons = new QDialogButtonBox;
    auto* ok = named(buttons->addButton(QDialogButtonBox::Ok), "bOK");
    named(buttons->addButton(QDialogButtonBox::Cancel), "bCancel");
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &BathControllerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &BathControllerDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(testRow);
    layout->addWidget(buttons);

    connect(m_testButton, &QPushButton::clicked, this, &BathControllerDialog::runTest);
    connect(&m_test, &BathTest::finished, this, &BathControllerDialog::testFinished);

    BathProfile stored;
    // A RegistryError while opening or reading leaves stored as it was constructed, which is the
    // defaults.
    try {
        Registry registry;
        stored = BathProfile::load(registry);
    } catch (const RegistryError&) {
        // The defaults.
    }
    setProfile(stored);
}

BathControllerDialog::~BathControllerDialog() = default;

void BathControllerDialog::fillPortList(const QString& port)
{
    QStringList items;
    int index = -1;
    // With no port configured, the system's ports (or those of the given lister) are listed,
    // sorted case-insensitively. stable_sort keeps names that differ only in case in their listed
    // order, and index stays -1, so no item is selected.
    if (port.isEmpty()) {
        if (m_lister)
            m_lister(items);
        else
            TSerialPortNG::FillPortList(items);
        std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
    } else {
        // The component's own list: the port set up is listed even when the
        // system does not list it (a pseudo-terminal, an adapter unplugged).
        TSerialPortNG lister;
        lister.setCommPort(port);
        // The index returned here is the item selected below.
        index = lister.updatePortList(items, m_lister);
    }
    m_port->clear();
    m_port->addItems(items);
    m_port->setCurrentIndex(index);
    // The edit text is set after the index, so the configured port shows even when the index is
    // -1; an empty port leaves the edit blank.
    m_port->setEditText(port);
}

void BathControllerDialog::setProfile(const BathProfile& profile)
{
    fillPortList(profile.port);
    m_baud->setCurrentText(QString::number(profile.baud));
    m_dataFormat->setCurrentText(profile.dataFormat);
    // A name that is not in the list falls back to the first item, "CR LF".
    const int lineEnd = m_lineEnd->findText(BathProfile::lineEndName(profile.lineEnd));
    m_lineEnd->setCurrentIndex(lineEnd < 0 ? 0 : lineEnd);
    m_setCommand->setText(profile.setCommand);
    m_readSetPoint->setText(profile.readSetPointCommand);
    m_readTemperature->setText(profile.readTemperatureCommand);
    m_lowest->setValue(profile.lowest);
    m_highest->setValue(profile.highest);
    m_replyLimit->setValue(profile.replyLimitMs);
}

BathProfile BathControllerDialog::profile() const
{
    BathProfile p;
    p.port = m_port->currentText().trimmed();
    const QString baud = m_baud->currentText().trimmed();
    // Checked before StrToInt, so StrToInt only ever sees whole numbers in range: "9600 " trims to
    // 9600, while "0" or "9600.5" throws.
    if (!IsIntInRange(baud, 1, 4000000))
        throw ConversionError(
            QStringLiteral("The bath controller's baud rate \"%1\" is not a whole number from 1 "
                           "to 4000000.")
                .arg(baud));
    p.baud = StrToInt(baud);
    // Upper-cased, so "8n1" is stored as "8N1".
    p.dataFormat = m_dataFormat->currentText().trimmed().toUpper();
    p.lineEnd = BathProfile::lineEndFromName(m_lineEnd->currentText());
    p.setCommand = m_setCommand->text();
    p.readSetPointCommand = m_readSetPoint->text();
    p.readTemperatureCommand = m_readTemperature->text();
    p.lowest = m_lowest->value();
    p.highest = m_highest->value();
    p.replyLimitMs = m_replyLimit->value();
    return p;
}

void BathControllerDialog::runTest()
{
    BathProfile p;
    // False means profile() threw, and no test starts.
    if (!guardedAction([&] { p = profile(); }))
        return;
    // A profile that reads but has a problem is shown in the result label and never sent to the
    // controller.
    const QString problem = p.problem();
    if (!problem.isEmpty()) {
        m_testResult->setText(problem);
        return;
    }
    // Stays disabled until testFinished, so a second test cannot start over the first.
    m_testButton->setEnabled(false);
    m_testResult->setText(QStringLiteral("Asking the bath controller..."));
    m_test.start(p);
}

// The ok flag is not used: the words are shown the same way whether the test passed or failed.
void BathControllerDialog::testFinished(bool, const QString& words)
{
    m_testButton->setEnabled(true);
    m_testResult->setText(words);
}

void BathControllerDialog::accept()
{
    // Any throw, whether a conversion error, a profile problem or a failed registry write, makes
    // saved false and keeps the dialog open.
    const bool saved = guardedAction([this] {
        const BathProfile p = profile();
        const QString problem = p.problem();
        if (!problem.isEmpty())
            throw ConversionError(problem);
        Registry registry;
        p.save(registry);
        registry.flush();
    });
    if (!saved)
        return;
    // Cancelled only after the save succeeds, so a failed OK leaves a running test going. The
    // button is re-enabled here rather than left to testFinished.
    m_test.cancel();
    m_testButton->setEnabled(true);
    QDialog::accept();
}

void BathControllerDialog::reject()
{
    m_test.cancel();
    m_testButton->setEnabled(true);
    QDialog::reject();
}
