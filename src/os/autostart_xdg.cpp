/*
 * Implements the Linux autostart as a desktop entry file in the autostart folder below a config
 * home. write renders the command as the entry's Exec, read takes the program back out of Exec,
 * and remove deletes the file. prepareLauncher, run before write, checks the data folder's
 * launcher and records this program's path beside it.
 */
#include "autostart_xdg.h"
#include "desktopentry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr auto entryName = "dialtally.desktop";

class XdgAutostart final : public Autostart {
public:
    explicit XdgAutostart(QString configHome)
        : m_folder(QDir(configHome).filePath(QStringLiteral("autostart")))
    {}

    std::optional<QString> read(QString&) const override
    {
        // A missing or unreadable entry, or one without Exec, gives an empty string rather than
        // nothing, and error is never set.
        return programOfDesktopExec(desktopEntryValue(entryPath(), QStringLiteral("Desktop Entry"),
                                                      QStringLiteral("Exec")));
    }

    bool write(const QString& data, QString& error) override
    {
        const auto fail = [&error] {
            error = QStringLiteral("Failed to set data for 'dialtally'");
            return false;
        };
        // The autostart folder may not exist yet on a fresh account.
        if (!QDir().mkpath(m_folder))
            return fail();
        // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
        // write leaves any older entry whole.
        QSaveFile file(entryPath());
        if (!file.open(QIODevice::WriteOnly))
            return fail();
        const QString text =
            QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Version=1.0\n"
                           "Name=Dialtally\n"
                           "Comment=Records the time and cost of dial-up connections\n"
                           "Exec=%1\n"
                           "Terminal=false\n")
                .arg(desktopExecFor(data));
        file.write(text.toUtf8());
        // fail() returns false, so a failed commit returns false with error set.
        return file.commit() || fail();
    }

    void remove() override { QFile::remove(entryPath()); }

private:
    QString entryPath() const { return QDir(m_folder).filePath(QString::fromLatin1(entryName)); }

    QString m_folder;
};

} // namespace

QString Autostart::launcherPath(const QString& dataFolder)
{
    return dataFolder + QStringLiteral("/config/flink");
}

bool Autostart::prepareLauncher(const QString& dataFolder, QString& error)
{
    const QString config = dataFolder + QStringLiteral("/config");
    // Without a config folder there is no launcher to check, so this succeeds with nothing
    // written.
    if (!QFileInfo(config).isDir())
        return true;
    const QString launcher = launcherPath(dataFolder);
    if (!QFileInfo(launcher).isExecutable()) {
        error = QStringLiteral("Cannot start with the session: the launcher %1 is missing "
                               "or cannot be run")
                    .arg(launcher);
        return false;
    }
    QSaveFile program(config + QStringLiteral("/flink.program"));
    // The path is in the file system's encoding with a trailing newline, and the write must be
    // whole before the commit.
    const QByteArray path = QFile::encodeName(QCoreApplication::applicationFilePath()) + '\n';
    if (!program.open(QIODevice::WriteOnly) || program.write(path) != path.size() ||
        !program.commit()) {
        error = QStringLiteral("Unable to write to %1").arg(program.fileName());
        return false;
    }
    return true;
}

std::unique_ptr<Autostart> xdgAutostart(const QString& configHome)
{
    return std::make_unique<XdgAutostart>(configHome);
}

std::unique_ptr<Autostart> systemAutostart()
{
    return xdgAutostart(xdgConfigHome());
}
