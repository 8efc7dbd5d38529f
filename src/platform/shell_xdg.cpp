// The default HTML program from the XDG MIME database.
#include "desktopentry.h"
#include "shell.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The user's config file comes first, then one per XDG_CONFIG_DIRS folder (/etc/xdg given as the
// default), so a user's choice is read before the system's.
QStringList mimeappsLists()
{
    QStringList lists{xdgConfigHome() + QStringLiteral("/mimeapps.list")};
    for (const QString& d : xdgDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        lists << d + QStringLiteral("/mimeapps.list");
    return lists;
}

// The user's data folder comes first, then each XDG_DATA_DIRS folder, each with /applications
// appended.
QStringList applicationFolders()
{
    QStringList dirs{xdgDataHome() + QStringLiteral("/applications")};
    for (const QString& d : xdgDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        dirs << d + QStringLiteral("/applications");
    return dirs;
}

} // namespace

// True when any of the types has a default in a mimeapps.list, or an entry in an applications
// folder's mimeinfo.cache, naming a desktop file that exists in some applications folder. A listed
// desktop file that no folder holds counts as nothing.
bool desktopHasProgramFor(const QStringList& mimeTypes)
{
    const QStringList applications = applicationFolders();
    QStringList lists = mimeappsLists();
    for (const QString& d : applications)
        lists << d + QStringLiteral("/mimeapps.list");
    // The value is a semicolon-separated list of desktop file names. Empty parts are skipped and
    // each name is trimmed, so an empty value gives false.
    auto installed = [&](const QString& desktopFiles) {
        for (const QString& desktop : desktopFiles.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            for (const QString& dir : applications)
                if (QFileInfo::exists(dir + QLatin1Char('/') + desktop.trimmed()))
                    return true;
        return false;
    };
    for (const QString& type : mimeTypes) {
        for (const QString& list : lists)
            if (installed(desktopEntryValue(list, QStringLiteral("Default Applications"), type)))
                return true;
        // Reached only when no mimeapps.list names an existing program for this type.
        for (const QString& dir : applications)
            if (installed(desktopEntryValue(dir + QStringLiteral("/mimeinfo.cache"),
                                            QStringLiteral("MIME Cache"), type)))
                return true;
    }
    return false;
}

QString htmlBrowserCommand()
{
    // mimeapps.list in the config folders, then in the applications folders.
    QStringList lists{xdgConfigHome() + QStringLiteral("/mimeapps.list")};
    for (const QString& d : xdgDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        lists << d + QStringLiteral("/mimeapps.list");
    QStringList applicationDirs{xdgDataHome() + QStringLiteral("/applications")};
    for (const QString& d : xdgDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        applicationDirs << d + QStringLiteral("/applications");
    for (const QString& d : applicationDirs)
        lists << d + QStringLiteral("/mimeapps.list");

    // The order of lists decides precedence: the first desktop file that exists and yields a
    // usable program wins.
    for (const QString& list : lists) {
        const QString defaults = desktopEntryValue(list, QStringLiteral("Default Applications"),
                                                   QStringLiteral("text/html"));
        for (const QString& desktop : defaults.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            for (const QString& dir : applicationDirs) {
                const QString entry = dir + QLatin1Char('/') + desktop.trimmed();
                if (!QFileInfo::exists(entry))
                    continue;
                QString program = programOfDesktopExec(desktopEntryValue(
                    entry, QStringLiteral("Desktop Entry"), QStringLiteral("Exec")));
                // A bare name is looked up on PATH; when it is not found the result is empty and
                // the next candidate is tried.
                if (!program.isEmpty() && !QDir::isAbsolutePath(program))
                    program = QStandardPaths::findExecutable(program);
                if (program.isEmpty())
                    continue;
                // The quotes keep a path with spaces as one word; %1 is left in place for the
                // caller's argument.
                return QLatin1Char('"') + program + QStringLiteral("\" %1");
            }
        }
    }
    return {};
}

// Returns false when the file is missing or no desktop program handles either help type. Otherwise
// it hands the file's URL to the desktop and returns true without knowing whether it opened.
bool openHelpFile(const QString& path)
{
    const QStringList types{QStringLiteral("application/vnd.ms-htmlhelp"),
                            QStringLiteral("application/x-chm")};
    if (!QFileInfo::exists(path) || !desktopHasProgramFor(types))
        return false;
    openWithDesktop(QUrl::fromLocalFile(path).toString());
    return true;
}

void startProgram(const QString& program, const QString& argument)
{
    // The started program outlives this one, and whether it started is not checked.
    QProcess::startDetached(program, {argument});
}
