// Calibration window: the bath controller's settings dialog. Its port, line
// and command profile, the allowed set points and the reply limit, a Test
// that asks the controller what it reads; OK checks the profile and keeps it
// in the settings.
#pragma once

#include "BathController.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class BathControllerDialog : public QDialog {
    Q_OBJECT
public:
    // Lister fills the port list (the ports present when none is given). The
    // dialog starts with the stored profile (the defaults when the settings
    // cannot be read).
    explicit BathControllerDialog(QWidget* parent = nullptr,
                                  std::function<void(QStringList&)> lister = {});
    ~BathControllerDialog() override;

    // Shows Profile in the controls.
    void setProfile(const BathProfile& profile);
    // The profile the controls hold. Throws ConversionError for a baud rate
    // that is no whole number.
    BathProfile profile() const;

    // OK: a profile that does not read is named in an error box and the
    // dialog stays open; else it is saved (a store that cannot be written:
    // an error box, the dialog stays open) and the dialog closes.
    void accept() override;
    void reject() override;

    // Controls, by objectName: cbPort (editable), cbBaud (editable),
    // cbDataFormat (editable), cbLineEnd, eSetCommand, eReadSetPointCommand,
    // eReadTemperatureCommand, sbLowest, sbHighest, sbReplyLimit, bTest,
    // lTestResult, bOK, bCancel.

private:
    void fillPortList(const QString& port);
    void runTest();
    void testFinished(bool ok, const QString& words);

    std::function<void(QStringList&)> m_lister;
    QComboBox* m_port;
    QComboBox* m_baud;
    QComboBox* m_dataFormat;
    QComboBox* m_lineEnd;
    QLineEdit* m_setCommand;
    QLineEdit* m_readSetPoint;
    QLineEdit* m_readTemperature;
    QDoubleSpinBox* m_lowest;
    QDoubleSpinBox* m_highest;
    QSpinBox* m_replyLimit;
    QPushButton* m_testButton;
    QLabel* m_testResult;
    BathTest m_test;
};
