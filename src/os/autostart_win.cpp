/*
 * Implements the Windows autostart as the string value named by valueName under the current user's
 * Run key. Each call opens the key through RunKey, which closes it on return. read sizes the value
 * with one query and fetches it with a second, write stores a REG_SZ with its terminating null,
 * and remove deletes the value. launcherPath builds the quoted command line for this program and
 * its data folder.
 */
#include "autostart.h"

#include <QCoreApplication>
#include <QDir>

#include <windows.h>

#include <string>

namespace {

const wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t valueName[] = L"dialtally";

// The Run key, opened with full access and never created; closed with the object.
class RunKey {
public:
    RunKey()
    {
        // The key is only opened, never created; a missing key or refused access leaves ok()
        // false, with nothing to close.
        m_ok = RegOpenKeyExW(HKEY_CURRENT_USER, runKey, 0, KEY_ALL_ACCESS, &m_key) == ERROR_SUCCESS;
    }
    ~RunKey()
    {
        if (m_ok)
            RegCloseKey(m_key);
    }
    RunKey(const RunKey&) = delete;
    RunKey& operator=(const RunKey&) = delete;
    bool ok() const { return m_ok; }
    HKEY key() const { return m_key; }

private:
    HKEY m_key = nullptr;
    bool m_ok = false;
};

class RegistryAutostart final : public Autostart {
public:
    std::optional<QString> read(QString& error) const override
    {
        RunKey run;
        if (!run.ok())
            return std::nullopt;
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(run.key(), valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return QString();
        if (type != REG_SZ && type != REG_EXPAND_SZ) {
            error = QStringLiteral("Invalid data type for 'dialtally'");
            return std::nullopt;
        }
        // One extra zero-filled character ensures a terminator even where the stored data lacks
        // one.
        std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(run.key(), valueName, nullptr, &type,
                             reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS)
            return QString();
        return QString::fromWCharArray(data.c_str());
    }

    bool write(const QString& data, QString& error) override
    {
        RunKey run;
        if (!run.ok())
            return true; // no Run key: nothing is stored and nothing is reported
        const std::wstring text = data.toStdWString();
        const DWORD bytes = DWORD((text.size() + 1) * sizeof(wchar_t));
        if (RegSetValueExW(run.key(), valueName, 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(text.c_str()), bytes) != ERROR_SUCCESS) {
            error = QStringLiteral("Failed to set data for 'dialtally'");
            return false;
        }
        return true;
    }

    void remove() override
    {
        RunKey run;
        if (run.ok())
            RegDeleteValueW(run.key(), valueName);
    }
};

} // namespace

QString Autostart::launcherPath(const QString& dataFolder)
{
    QString folder = QDir::toNativeSeparators(dataFolder);
    // A trailing backslash (a drive's root) would escape the closing quote.
    if (folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('.');
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    return QStringLiteral("\"%1\" --data \"%2\"").arg(program, folder);
}

bool Autostart::prepareLauncher(const QString&, QString&)
{
    return true; // the value names this program's file itself
}

std::unique_ptr<Autostart> systemAutostart()
{
    return std::make_unique<RegistryAutostart>();
}
