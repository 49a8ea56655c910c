#include "Registry.h"

#include "IntegerText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <filesystem>
#include <system_error>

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

// A second name (a hard link, which takes no room on the disk) for a file as
// it stands, in its folder, so that the contents outlive a save that
// replaces the file. Removed again at the end, unless put back.
class SecondName {
public:
    explicit SecondName(const QString& path) : m_path(path)
    {
        std::error_code error;
        if (!std::filesystem::exists(fsPath(path), error))
            return;
        m_name = QStringLiteral("%1.%2.kept")
                     .arg(path)
                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        std::filesystem::create_hard_link(fsPath(path), fsPath(m_name), error);
        if (error)
            m_name.clear();
    }
    ~SecondName()
    {
        std::error_code error;
        if (!m_name.isEmpty())
            std::filesystem::remove(fsPath(m_name), error);
    }
    SecondName(const SecondName&) = delete;
    SecondName& operator=(const SecondName&) = delete;

    bool exists() const { return !m_name.isEmpty(); }
    const QString& name() const { return m_name; }
    // The file takes its contents back: renamed over the newer file, or that
    // file is removed when there was none before.
    void putBack() const
    {
        std::error_code error;
        if (m_name.isEmpty())
            std::filesystem::remove(fsPath(m_path), error);
        else
            std::filesystem::rename(fsPath(m_name), fsPath(m_path), error);
    }

private:
    static std::filesystem::path fsPath(const QString& name)
    {
        return std::filesystem::path(name.toStdU16String());
    }

    QString m_path;
    QString m_name;
};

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
    // go, so writers that care call flush(). Even so a file is never left cut.
    try {
        if (m_written)
            save();
    } catch (const RegistryError&) {
    }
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
    m_written = true;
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
    save();
}

void Registry::save()
{
    if (!m_isFile) {
        m_settings->sync();
        if (m_settings->status() == QSettings::AccessError)
            throw RegistryError(writeFailure());
        m_written = false;
        return;
    }
    // The file is replaced by a new one; when not all of it reached the disk
    // (a full disk is not always reported), the file as it was comes back.
    const QString path = m_settings->fileName();
    const SecondName before(path);
    m_settings->sync();
    if (m_settings->status() == QSettings::AccessError)
        throw RegistryError(writeFailure());
    if (!savedWhole(path)) {
        before.putBack();
        throw RegistryError(
            QStringLiteral("The settings cannot be saved to \"%1\": the file system took only "
                           "part of them (disk full?). The settings saved before are kept.")
                .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())));
    }
    m_written = false;
}

// Reads the file as it now stands on the disk, under a second name (the
// settings read back a file they know from memory), and compares it with
// what the settings hold. True when it cannot be checked.
bool Registry::savedWhole(const QString& path) const
{
    const SecondName written(path);
    if (!written.exists())
        return true;
    const QSettings disk(written.name(), QSettings::IniFormat);
    const QStringList keys = m_settings->allKeys();
    if (disk.allKeys().size() != keys.size())
        return false;
    for (const QString& key : keys) {
        if (disk.value(key) != m_settings->value(key))
            return false;
    }
    return true;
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
