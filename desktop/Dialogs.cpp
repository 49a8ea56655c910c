/*
 * Implements the Qt side of Dialogs: each QtDialogs method opens a modal Qt box or dialog over
 * m_parent, titled with the application's display name. A file-level pointer chooses which Dialogs
 * appDialogs() returns; it starts at a built-in QtDialogs with no parent, and setAppDialogs swaps
 * in another or restores the built-in one. guardedAction sends any PanelError or std::exception a
 * user action throws to appDialogs().error, so a replacement Dialogs receives those errors too.
 */
#include "Dialogs.h"

#include "Errors.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace {
QString appTitle()
{
    return QApplication::applicationDisplayName();
}

// "Text files (*.txt)|*.TXT" -> "Text files (*.txt *.TXT)"
QString qtFilter(const QString& filter)
{
    // Example: "Text files (*.txt)|*.TXT" splits into the label "Text files (*.txt)" and the
    // patterns "*.TXT"; the label drops its parenthesis and the result lists the patterns
    // lower-cased and then as given: "Text files (*.txt *.TXT)". Semicolons between patterns
    // become spaces.
    const int bar = filter.indexOf(QLatin1Char('|'));
    // With no bar the filter is passed to Qt unchanged.
    if (bar < 0)
        return filter;
    QString label = filter.left(bar);
    const QString patterns = filter.mid(bar + 1).replace(QLatin1Char(';'), QLatin1Char(' '));
    const int open = label.indexOf(QLatin1Char('('));
    if (open >= 0)
        label = label.left(open).trimmed();
    return QStringLiteral("%1 (%2 %3)").arg(label, patterns.toLower(), patterns);
}
} // namespace

void QtDialogs::information(const QString& text)
{
    QMessageBox::information(m_parent, appTitle(), text);
}

void QtDialogs::message(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, appTitle(), text, QMessageBox::Ok, m_parent);
    box.exec();
}

void QtDialogs::error(const QString& text)
{
    QMessageBox::critical(m_parent, appTitle(), text);
}

bool QtDialogs::confirm(const QString& text)
{
    // No is the default button, so pressing Enter without choosing answers false.
    return QMessageBox::question(m_parent, appTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::report(const QString& text)
{
    QMessageBox box(QMessageBox::Question, appTitle(), text, QMessageBox::Ok, m_parent);
    box.exec();
}

QString QtDialogs::openFileName(const QString& filter)
{
    return QFileDialog::getOpenFileName(m_parent, QString(), QString(), qtFilter(filter));
}

bool QtDialogs::printerSetup(QPrinter& printer)
{
    QPrintDialog dialog(&printer, m_parent);
    return dialog.exec() == QDialog::Accepted;
}

namespace {
// A static object with no parent, so its boxes float free; g_dialogs points at it or at a caller's
// object without owning either.
QtDialogs g_qtDialogs;
Dialogs* g_dialogs = &g_qtDialogs;
} // namespace

Dialogs& appDialogs()
{
    return *g_dialogs;
}

void setAppDialogs(Dialogs* dialogs)
{
    g_dialogs = dialogs ? dialogs : &g_qtDialogs;
}

WaitCursor::WaitCursor()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QGuiApplication::restoreOverrideCursor();
}

bool guardedAction(const std::function<void()>& action)
{
    // PanelError is caught first so its own text() is shown; other exception types propagate
    // unhandled.
    try {
        action();
        return true;
    } catch (const PanelError& e) {
        appDialogs().error(e.text());
    } catch (const std::exception& e) {
        appDialogs().error(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
