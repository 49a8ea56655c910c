#include "Registry.h"

#include "IntegerText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <cstdint>

namespace {
QString g_fileOverride;
std::function<void()> g_flushHook;
#ifdef Q_OS_WIN
const char* const kKey = "HKEY_CURRENT_USER\\Software\\MorvaneControlPanel";
#else
const char* const kName = "MorvaneControlPanel";
#endif

QString keyOf(const QString& section, const QString& name)
{
    return section + QLatin1Char('/') + name;
}

// Creates the folder and an empty file when they are missing, so that the key
// exists even before anything is written. Failing is silent: reads then see
// an empty key and writes report the error.
void createFileIfMissing(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        file.close();
}

} // namespace

Registry::Registry()
{
#ifdef Q_OS_WIN
    m_isFile = !g_fileOverride.isEmpty();
#endif
    if (m_isFile) {
        const QString path = storePath();
        createFileIfMissing(path);
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    } else {
#ifdef Q_OS_WIN
        // The native store creates the key when it is opened.
        m_settings =
            std::make_unique<QSettings>(QString::fromLatin1(kKey), QSettings::NativeFormat);
#endif
    }
}

Registry::~Registry()
{
    // Values written without a flush are saved here; errors have nowhere to
    // go, so writers that care call flush().
    m_settings->sync();
}

QString Registry::storePath()
{
    if (!g_fileOverride.isEmpty())
        return g_fileOverride;
#ifdef Q_OS_WIN
    return QString();
#else
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kName))
        .fileName();
#endif
}

void Registry::setFileOverride(const QString& path)
{
    g_fileOverride = path;
}

bool Registry::valueExists(const QString& section, const QString& name) const
{
    return m_settings->contains(keyOf(section, name));
}

QString Registry::readString(const QString& section, const QString& name, const QString& def) const
{
    const QString key = keyOf(section, name);
    const QVariant v = m_settings->value(key);
    if (!v.isValid()) {
        // Missing, or present as a value without a type (@Invalid() in a file).
        if (!m_settings->contains(key))
            return def;
    } else if (v.typeId() == QMetaType::QString) {
        return v.toString();
    } else if (m_isFile && v.typeId() == QMetaType::QStringList) {
        // A file has no list type of its own: an unquoted text holding commas
        // reads back split at them.
        return v.toStringList().join(QLatin1Char(','));
    }
    throw RegistryError(QStringLiteral("Invalid data type for '%1'").arg(name));
}

int Registry::readInteger(const QString& section, const QString& name, int def) const
{
    const QString text = readString(section, name, QString());
    int value = 0;
    if (!parseInteger(text, value))
        return def;
    return value;
}

void Registry::writeString(const QString& section, const QString& name, const QString& value)
{
    if (!m_settings->isWritable())
        throw RegistryError(writeFailure());
    m_settings->setValue(keyOf(section, name), value);
}

void Registry::writeInteger(const QString& section, const QString& name, int value)
{
    writeString(section, name, QString::number(value));
}

void Registry::setFlushHook(std::function<void()> hook)
{
    g_flushHook = std::move(hook);
}

void Registry::flush()
{
    if (g_flushHook)
        g_flushHook();
    if (!m_settings->isWritable())
        throw RegistryError(writeFailure());
    m_settings->sync();
    if (m_settings->status() == QSettings::AccessError)
        throw RegistryError(writeFailure());
}

// Names the store and the likely reason, as the user can act on them.
QString Registry::writeFailure() const
{
    if (!m_isFile)
        return QStringLiteral("The settings cannot be saved: the registry key "
                              "%1 refused them.")
            .arg(m_settings->fileName());
    const QFileInfo file(m_settings->fileName());
    const QFileInfo folder(file.absolutePath());
    QString reason;
    if (!folder.isDir())
        reason = QStringLiteral("its folder does not exist or is not a folder");
    else if (file.exists() && !file.isWritable())
        reason = QStringLiteral("the file is read-only");
    else if (!folder.isWritable())
        reason = QStringLiteral("its folder is read-only");
    else
        reason = QStringLiteral("the file system refused the write (disk full?)");
    return QStringLiteral("The settings cannot be saved to \"%1\": %2.")
        .arg(QDir::toNativeSeparators(file.absoluteFilePath()), reason);
}

bool Registry::parseInteger(const QString& text, int& value)
{
    int32_t v = 0;
    if (!ParseIntegerText(text, v, IntegerSyntax::Stored))
        return false;
    value = v;
    return true;
}
