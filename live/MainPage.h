// Live: the Main page. Shows the instrument's settings as last reported,
// sends the user's changes as one setting command followed by "SU"; the
// window's page synchronisation redraws it from the instrument state (which
// the instrument object decodes from "ID" and "SU"). Also holds the "Measure"
// box: one measurement on demand and auto-measure (tAuto).
#pragma once

#include <QList>

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

namespace Ui {
class MainPage;
}
class InstrumentLink;
class QComboBox;
class QGroupBox;
class QLabel;

class MainPage : public QWidget {
    Q_OBJECT
public:
    // The controls that send to the instrument: off while a long exchange
    // holds the channel.
    QList<QWidget*> sendingControls() const;
    explicit MainPage(InstrumentLink& host, QWidget* parent = nullptr);
    ~MainPage() override;

    // The auto-measure timer.
    QTimer& tAuto() { return m_tAuto; }
    // Readings are asked for every Ms elsewhere too (the Log page's logging;
    // 0 when not): a reading shown goes stale three of the shortest interval on.
    void setLoggingInterval(int ms) { m_loggingIntervalMs = ms; }

    // The measured value shown in the "Measured Value" box.
    void showMeasuredValue(const QString& value);
    // The value shown no longer stands for the instrument's reading: the port
    // went away, or the input or units changed since it was taken.
    void markReadingStale();
    // The unit of readings under the instrument's present settings ("°C",
    // "K", "°F", "Ω", "µV").
    QString readingUnit() const;
    // What the other pages' labels show of the instrument state: the channel,
    // the sensor of that channel, and the units item selected now (empty when
    // the units code selects none).
    QString inputText() const;
    QString sensorText() const;
    QString unitsText() const;

    // Colours of an enabled and of a disabled box.
    static QColor clBtnFace();
    static QColor clActiveBorder();

    // This page's part of the page synchronisation: model, channel boxes,
    // selectors and units list from the instrument state. Sends nothing.
    void showInstrumentState();

public slots:

    void cbInputChange();
    void cbSensorAChange();
    void cbSensorBChange();
    void cbUnitsChange();
    void cbResolutionChange();
    void cbCoeffAChange();
    void cbCorrAChange();
    void bRefreshClick();
    void bLocalClick();

    void bMeasureClick();
    void cbAutoClick();
    // eAuto's text taken as the auto-measure period (5 to 3600 s); a text
    // that is no whole number is reported in the error box and changes nothing.
    void eAutoExit();
    void tAutoTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // eAuto was left for another control: eAutoExit, once the focus has
    // moved, unless its text was refused already and has not changed since.
    void eAutoLeft();
    void showDesignState();
    void connectSelector(QComboBox* box, void (MainPage::*handler)());
    QList<QComboBox*> selectors() const;
    // What the selectors show of the instrument's settings, as set from code.
    void rememberShownTexts();
    // A box left with a text that names no choice shows the setting again.
    void showSettingAgain(QComboBox* box);
    // The item the user chose: the one whose text the selector shows, -1 when none.
    static int chosenIndex(const QComboBox* box);
    // Sensor that governs the units list and the units command.
    int32_t unitsSensor() const;
    // Sensor shown by the sensor labels.
    int32_t labelSensor() const;
    void sendSetting(const QString& command);
    void sendSettingAfterPause(const QString& command);
    static void paintBox(QGroupBox* box, const QColor& colour);
    void setBoxState(QGroupBox* box, bool enabled);

    // This page is the one its page control shows (a page on its own counts
    // as shown).
    bool isShownPage() const;

    InstrumentLink& m_host;
    QTimer m_tAuto;
    int m_loggingIntervalMs = 0;
    std::unique_ptr<Ui::MainPage> m_ui;
    // The reading shown: when it was taken, its unit, the input and units
    // index it was taken under; a timer marks it stale three intervals on.
    void showReadingInfo();
    QDateTime m_readingAt;
    QString m_readingUnit;
    int m_readingInput = -1;
    int m_readingUnits = -1;
    bool m_readingStale = false;
    QTimer m_staleTimer;
    // Non-zero while a selector handles leaving or Return: its "activated" is not the user's.
    int m_quietSelectors = 0;
    QHash<const QComboBox*, QString> m_shownTexts;
    // eAuto holds the text last refused as no whole number.
    bool m_autoRefused = false;
};
