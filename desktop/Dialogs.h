// Desktop: the window front end's modal boxes and file and printer dialogs,
// behind one interface so tests can answer them; printing a page's report, and
// the one guard that shows a user action's error in a box.
#pragma once

#include <QImage>

#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;
class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Notice with the information icon and an OK button.
    virtual void information(const QString& text) = 0;
    // Plain notice with an OK button.
    virtual void message(const QString& text) = 0;
    // The application's error box (conversion and file errors).
    virtual void error(const QString& text) = 0;
    // Question with Yes and No; true only for Yes.
    virtual bool confirm(const QString& text) = 0;
    // Report with the confirmation (question) icon and an OK button.
    virtual void report(const QString& text) = 0;
    // File-open dialog; empty when cancelled. Filter as "Text files (*.txt)|*.TXT".
    virtual QString openFileName(const QString& filter) = 0;
    // Printer set-up dialog; false when cancelled.
    virtual bool printerSetup(QPrinter& printer) = 0;
};

// Real modal boxes on top of the given parent (may be null).
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }
    void information(const QString& text) override;
    void message(const QString& text) override;
    void error(const QString& text) override;
    bool confirm(const QString& text) override;
    void report(const QString& text) override;
    QString openFileName(const QString& filter) override;
    bool printerSetup(QPrinter& printer) override;

private:
    QWidget* m_parent;
};

// The hourglass cursor for the lifetime of a scope (nests).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The dialogs the program uses. Starts as QtDialogs without parent.
Dialogs& appDialogs();
// Replaces them; nullptr restores the real ones. Not owned.
void setAppDialogs(Dialogs* dialogs);

// Runs a user action; a PanelError (or any std::exception) it raises is shown
// in one error box and ends the action. Returns false when it failed.
bool guardedAction(const std::function<void()>& action);

// The printer every page and window prints on (its set-up kept between
// prints), in the printer's own resolution.
QPrinter& appPrinter();

// Shows the printer set-up dialog on Printer; when the user accepts it, prints
// line n of a page (from 0) at x = 200, y = 200 + n * h in the printer's
// device units, h the text height of the first line in the printer's font.
// A line that would reach past the bottom of the page goes on at the top of a
// new page (y = 200), so every line is printed. Returns false when the user
// cancelled (nothing printed). Throws FileError when the printer cannot be
// used. Picture, when not null, follows the lines at the page's printable
// width less the margins (on a new page when less than a third of a page is
// left). Options: the lines in a fixed-pitch font (so that columns of text
// align), and "Page n of m" at the foot of every page (the lines then stop
// two lines higher).
struct PrintOptions {
    bool fixedPitch = false;
    bool pageNumbers = false;
};
bool PrintLines(QPrinter& printer, const QStringList& lines, const QImage& picture = QImage(),
                const PrintOptions& options = PrintOptions());
