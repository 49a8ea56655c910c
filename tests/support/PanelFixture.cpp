/*
 * Runs a TForm1 against settings.ini in a fresh temporary folder: the constructor installs the
 * recording dialogs and points Registry at that file, and preset, stored and storedKeys open the
 * same file through QSettings in INI form. start creates the window, which can free itself when
 * closed, so it is tracked by a QPointer.
 */
#include "PanelFixture.h"

#include "Form1.h"
#include "Registry.h"

#include <QCoreApplication>
#include <QSettings>

PanelFixture::PanelFixture() : m_scopedDialogs(std::make_unique<ScopedDialogs>(&dialogs))
{
    Registry::setFileOverride(settingsPath());
}

PanelFixture::~PanelFixture()
{
    // The QPointer is null once the window has freed itself, as after closeWindow.
    if (m_form) {
        m_form->setAttribute(Qt::WA_DeleteOnClose, false);
        delete m_form.data();
    }
    Registry::setFileOverride(QString());
}

QString PanelFixture::settingsPath() const
{
    return m_dir.filePath(QStringLiteral("settings.ini"));
}

void PanelFixture::preset(const QString& section, const QString& name, const QString& value)
{
    QSettings s(settingsPath(), QSettings::IniFormat);
    s.setValue(section + QLatin1Char('/') + name, value);
}

void PanelFixture::presetNonText(const QString& section, const QString& name, int value)
{
    QSettings s(settingsPath(), QSettings::IniFormat);
    // A binary value: it reads back as a byte array, not as text.
    s.setValue(section + QLatin1Char('/') + name, QByteArray::number(value));
}

QString PanelFixture::stored(const QString& section, const QString& name) const
{
    QSettings s(settingsPath(), QSettings::IniFormat);
    return s.value(section + QLatin1Char('/') + name).toString();
}

QStringList PanelFixture::storedKeys(const QString& section) const
{
    QSettings s(settingsPath(), QSettings::IniFormat);
    // childKeys lists only the keys directly in Section, not those of its subgroups.
    s.beginGroup(section);
    return s.childKeys();
}

TForm1& PanelFixture::start(const QString& runPort)
{
    m_form = new TForm1(nullptr, runPort);
    return *m_form;
}

void PanelFixture::closeWindow()
{
    if (!m_form)
        return;
    m_form->close();
    // The window frees itself once closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
