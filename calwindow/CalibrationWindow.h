// Calibration window: "Calibration", opened from the Coefficients and Probe
// pages. Compares a probe under test with a reference thermometer in a bath:
// set-up of the reference (by its Callendar-Van Dusen coefficients or its
// ITS-90 certificate), of the probe's fit and of the uncertainty budget's
// inputs, a table of set points, live readings of both
// channels in ohms with their settling figures, the recording of each point,
// the run file every reading goes to at once, the fit of the probe's
// coefficients (or of its ITS-90 deviation function) with its residuals, each
// point's uncertainty budget and the curve's U(t), the results handed to the
// pages (through signals the main window connects), exported as CSV or JSON,
// and the printed report. The instrument is
// reached only through the instrument object (InstrumentLink).
#pragma once

#include "CalibrationBudget.h"
#include "CalibrationChecks.h"
#include "CalibrationRun.h"
#include "CvdCurve.h"
#include "InstrumentCurve.h"
#include "PlanRun.h"
#include "PointRecorder.h"
#include "Stability.h"

#include <QDateTime>
#include <QPair>
#include <QVector>
#include <QWidget>

#include <cmath>
#include <functional>

class CalibrationReader;
class PointRecorder;
class InstrumentLink;
class Registry;
class QCheckBox;
class QComboBox;
class QCustomPlot;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

class CalibrationWindow : public QWidget {
    Q_OBJECT
public:
    explicit CalibrationWindow(InstrumentLink& host, QWidget* parent = nullptr);
    ~CalibrationWindow() override;

    // Reference temperature within this of the set point before "Record when
    // stable" records.
    static constexpr double NearSetPoint = 1.0;

    void showAndRaise();
    // The window passes on every reply to "ME", the "ID" reply's fields after
    // its status joined by commas (model code, firmware, serial) and the
    // smart probe's serial number when one is read.
    void takeMeasurement(const QStringList& fields);
    // The status of every reply (the command it answers, its status field and
    // whether the status test passed): a run checks its set-up commands.
    void takeReply(const QString& command, const QString& status, bool accepted);
    // The input a run set last ('A' or 'B'): the channel the instrument's
    // readings come from now; null when no run reads.
    QChar runInput() const;
    // A coefficient reply (C1 the letter of the command answered): true when
    // it answers a read this window sent, and is taken here.
    bool takeCoefficient(QChar c1, const QStringList& fields)
    {
        return m_curve.takeCoefficient(c1, fields);
    }
    void setInstrumentIdentity(const QString& identity) { m_identity = identity; }
    void setProbeSerial(const QString& serial);
    // Takes the identity, probe serial, readings and its own coefficient
    // reads from the instrument's replies.
    void takeReplies();

    // Parts for tests.
    CalibrationReader& reader() const { return *m_reader; }
    const QVector<CalPoint>& points() const { return m_points; }
    const Cvd::Fit& lastFit() const { return m_results.cvdFit; }
    // What Fit computed last (the points' budgets, the curve's U(t)).
    const RunResults& lastResults() const { return m_results; }
    // The points recorded or included since Fit was pressed differ from those
    // it used: its figures no longer describe the run.
    bool fitIsStale() const;
    // The set-up of the run open (as its file holds it).
    const RunSetup& runSetup() const { return m_setup; }
    bool isRunning() const;
    bool isStable() const;
    // The reference read last is within NearSetPoint of the current point's
    // set point.
    bool isNearSetPoint() const;
    int currentPoint() const;
    QString runFileName() const { return m_runFile.fileName(); }
    QString statusText() const;
    // The reference's coefficients as set up; false (and an error box) when a
    // field holds no number.
    bool referenceCoefficients(Cvd::Coefficients* k) const;
    // Asks for the name of the file "Export results..." writes (a file
    // dialog by default); empty: cancelled.
    std::function<QString()> askExportName;
    // Resumes the run of a run file (the "Open run..." dialog's choice): its
    // set-up, its points in their order, their recordings and marks.
    bool openRun(const QString& fileName);
    // Whether the fit uses the point of Row (a marked point only when the
    // user includes it); kept in the run file.
    void setIncluded(int row, bool included);

signals:
    // "Use in Coefficients page": A, B, C and Rt0 as text.
    void coefficientsReady(const QStringList& texts);
    // "Use in Probe table" and "Use in correction table": the rows.
    void probeTableReady(const QVector<QPair<QString, QString>>& rows);
    void correctionTableReady(const QVector<QPair<QString, QString>>& rows);

public slots:
    void bStartClick();
    void bStopClick();
    void bAddPointClick();
    void bRemovePointClick();
    void bRecordClick();
    void bOpenRunClick();
    void bNewRunClick();
    void bFitClick();
    void bUseCoefficientsClick();
    void bUseProbeTableClick();
    void bUseCorrectionTableClick();
    void bPrintClick();
    void bRunAllClick();
    void bBathControllerClick();
    void bExportClick();
    void bCertificateClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildUi();
    // Unattended run
    QWidget* buildPlan();
    void readPlanSettings(Registry& r);
    void writePlanSettings(Registry& r) const;
    // The plan run's options from the fields; false after an error box.
    bool planOptions(PlanRun::Options* options) const;
    void planProgress(const QString& stepText, double secondsLeft);
    void planFinished(PlanRun::Outcome outcome, const QString& words);
    // "1 h 05 min", "3 min 20 s", "12 s".
    static QString durationText(double seconds);
    // Stops reading; the words on the instrument's units and input.
    QString stopReading();
    // The widget the window's parts go in: it scrolls when the screen is
    // smaller than the parts' least size.
    QWidget* scrollingContent();
    QWidget* buildSetup();
    QWidget* buildReference(QWidget* parent);
    QWidget* buildProbe(QWidget* parent);
    QWidget* buildBudget(QWidget* parent);
    QWidget* buildResults(QWidget* parent);
    // The ITS-90 fields' names and which are used, as the sub-range chosen
    // has its coefficients.
    void showSubRangeFields();
    // The certificate in the fields as parseIts90Reference() reads it.
    QString its90FieldsText() const;
    void showIts90Fields(const QString& text);
    void showBudgetFields(const BudgetInputs& budget, const ProbeFitChoice& fit);
    // The set-up's fields editable or not (a run open keeps its file's); the
    // ITS-90 coefficients, the probe's Rtpw and the reference function's
    // uncertainty only where they apply.
    void enableSetup(bool editable);
    QWidget* buildPoints();
    QWidget* buildLive();
    QWidget* buildFit();
    enum Column {
        ColSetPoint,
        ColReference,
        ColReferenceSd,
        ColProbe,
        ColProbeSd,
        ColPairs,
        ColResidual,
        ColExpanded,
        ColInclude,
        ColMarks,
        ColumnCount
    };
    static bool parseNumber(const QString& text, double* value);
    // A text field named Name (for the accessibility tools and the tests).
    static QLineEdit* field(const QString& name, QWidget* parent);
    void readSettings();
    void writeSettings();
    // Run
    void pairRead(double ohmsA, const QDateTime& timeA, double ohmsB, const QDateTime& timeB);
    void showPair(double referenceCelsius, double probeOhms);
    void startRecording(bool whenStable);
    void pointRecorded(const CalPoint& point, const QString& verdictWords);
    // The row of the point being recorded (-1: none).
    int recordRow() const;
    void stopWithError(const QString& text);
    void restartSettling();
    void showRunState();
    void showGuidance(bool running);
    void pausedChanged(const QString& why);
    // Size and place within the available room of its screen.
    void placeOnScreen();
    // Points
    // The set-up in the fields (and the instrument's identity): false, after
    // an error box, when a field does not read.
    bool setupFromFields(RunSetup* setup) const;
    // The reference's curve from the fields (coefficients or certificate);
    // false after an error box.
    bool referenceFromFields(RunSetup* setup) const;
    // The budget's inputs and the probe's fit from the fields; false after
    // an error box.
    bool budgetFromFields(RunSetup* setup) const;
    // The same without a box: empty when they read, else why.
    QString budgetFieldsProblem(RunSetup* setup) const;
    void writeSetupSettings(Registry& r) const;
    void showSetup(const RunSetup& setup);
    // Runs Write on the open run file; false after an error box when it fails.
    bool toRunFile(const std::function<void()>& write);
    int nextNumber() { return ++m_lastNumber; }
    void showPoints();
    void pointEdited(int row, int column);
    void selectPoint(int row);
    void showFit();
    // The selected point's budget, the curve's U(t) and the words on it.
    void showBudget();
    void showCurve();
    // Whether the instrument can take the fit's coefficients (not from an
    // ITS-90 fit); the buttons say why not.
    void showUseButtons();
    // Where the results Fit computed hold the point of Row (-1 when they
    // hold none for the point as it is now).
    int resultIndex(int row) const;
    QString exportNameFromDialog();

    InstrumentLink& m_host;
    CalibrationReader* m_reader;
    InstrumentCurve m_curve;
    QVector<CalPoint> m_points;
    RunFile m_runFile;
    PointRecorder* m_recorder;
    // The plan run under way ("Run all points"), or null.
    PlanRun* m_planRun = nullptr;
    RunSetup m_setup;
    int m_lastNumber = 0;
    bool m_runOpened = false; // from a file: its set-up is not the settings'
    std::vector<Cvd::Point> m_fitInput;
    RunResults m_results;
    QString m_identity;
    QString m_pauseText;
    QString m_message;
    // The row a recording finished last in this run (or -1).
    int m_finishedRow = -1;

    // Set-up
    QComboBox* m_refChannel;
    QComboBox* m_refKind; // Callendar-Van Dusen coefficients or ITS-90 certificate
    QStackedWidget* m_refStack;
    QLineEdit* m_refRtpw;
    QComboBox* m_refSubRange; // Its90::subRanges() in order
    QLineEdit* m_refCoefficient[4];
    QLabel* m_refCoefficientName[4];
    QLineEdit* m_refR0;
    QLineEdit* m_refA;
    QLineEdit* m_refB;
    QLineEdit* m_refC;
    QLineEdit* m_refName;
    QLineEdit* m_refSerial;
    QLineEdit* m_probeSerial;
    QComboBox* m_probeFit; // Callendar-Van Dusen, then Its90::subRanges() in order
    QLineEdit* m_probeRtpw;
    // Budget inputs (mK, the k, the step in ohms)
    QLineEdit* m_certificateU;
    QLineEdit* m_certificateK;
    QLineEdit* m_drift;
    QLineEdit* m_uniformity;
    QLineEdit* m_selfHeating;
    QLineEdit* m_referenceFunction;
    QLineEdit* m_resolutionStep;
    // Points and record
    QTableWidget* m_table;
    QPushButton* m_bAdd;
    QPushButton* m_bRemove;
    QPushButton* m_bStart;
    QPushButton* m_bStop;
    QPushButton* m_bRecord;
    QPushButton* m_bOpenRun;
    QPushButton* m_bNewRun;
    QCheckBox* m_autoRecord;
    QSpinBox* m_pairs;
    QLabel* m_progress;
    QLabel* m_runFileLabel;
    QLabel* m_status;
    // Live
    QDoubleSpinBox* m_window;
    QDoubleSpinBox* m_sdLimit;
    QDoubleSpinBox* m_driftLimit;
    QLabel* m_refNow;
    QLabel* m_probeNow;
    QLabel* m_refFigures;
    QLabel* m_probeFigures;
    QLabel* m_lamp;
    QLabel* m_stableText;
    // Fit and results
    QPushButton* m_bFit;
    QLabel* m_fitText;
    QCustomPlot* m_plot;
    QPushButton* m_bUseCoefficients;
    QPushButton* m_bUseProbe;
    QPushButton* m_bUseCorrection;
    QPushButton* m_bPrint;
    QPushButton* m_bExport;
    QPushButton* m_bCertificate;
    QTabWidget* m_resultTabs;
    QLabel* m_budgetTitle;
    QTableWidget* m_budgetTable;
    QTableWidget* m_curveTable;
    QCustomPlot* m_curvePlot;
    QLabel* m_curveText;
    // Unattended run
    QDoubleSpinBox* m_tolerance;
    QSpinBox* m_pointLimit;
    QLineEdit* m_endPoint;
    QPushButton* m_bRunAll;
    QPushButton* m_bBath;
    QLabel* m_planText;
    QStringList m_planLeft;    // the points left unrecorded, with why
    int m_planShownNumber = 0; // the point the table shows the run at
};
