// The default HTML program from the XDG MIME database.
#include "desktopentry.h"
#include "shell.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The applications folders in lookup order: the user's data folder first, then each folder of
// XDG_DATA_DIRS (by default /usr/local/share, then /usr/share).
QStringList applicationFolders()
{
    QStringList dirs{xdgDataHome() + QStringLiteral("/applications")};
    for (const QString& d : xdgDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        dirs << d + QStringLiteral("/applications");
    return dirs;
}

// mimeapps.list in the config folders, then in the applications folders.
QStringList mimeappsLists(const QStringList& applications)
{
    // The user's own file comes first, so its defaults win wherever a caller takes the first
    // match.
    QStringList lists{xdgConfigHome() + QStringLiteral("/mimeapps.list")};
    for (const QString& d : xdgDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        lists << d + QStringLiteral("/mimeapps.list");
    for (const QString& d : applications)
        lists << d + QStringLiteral("/mimeapps.list");
    return lists;
}

// The installed desktop entries among a list value ("a.desktop;b.desktop;"), in its order.
QStringList installedEntries(const QString& desktopFiles, const QStringList& applications)
{
    QStringList entries;
    // Each listed name is tried in every applications folder, so an entry installed in two folders
    // is listed twice; the empty item after a trailing ';' is skipped. Example:
    // "a.desktop;b.desktop;" with only b present in /usr/share/applications gives
    // /usr/share/applications/b.desktop.
    for (const QString& desktop : desktopFiles.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        for (const QString& dir : applications) {
            const QString entry = dir + QLatin1Char('/') + desktop.trimmed();
            if (QFileInfo::exists(entry))
                entries << entry;
        }
    return entries;
}

} // namespace

// True at the first type that has an installed program, with types tried in the given order and
// mimeapps.list defaults checked before each folder's mimeinfo.cache.
bool desktopHasProgramFor(const QStringList& mimeTypes)
{
    const QStringList applications = applicationFolders();
    const QStringList lists = mimeappsLists(applications);
    for (const QString& type : mimeTypes) {
        for (const QString& list : lists)
            if (!installedEntries(
                     desktopEntryValue(list, QStringLiteral("Default Applications"), type),
                     applications)
                     .isEmpty())
                return true;
        // A program that declares the type in mimeinfo.cache counts too, even when no list makes
        // it a default.
        for (const QString& dir : applications)
            if (!installedEntries(desktopEntryValue(dir + QStringLiteral("/mimeinfo.cache"),
                                                    QStringLiteral("MIME Cache"), type),
                                  applications)
                     .isEmpty())
                return true;
    }
    return false;
}

QString htmlBrowserCommand()
{
    const QStringList applications = applicationFolders();
    for (const QString& list : mimeappsLists(applications)) {
        const QString defaults = desktopEntryValue(list, QStringLiteral("Default Applications"),
                                                   QStringLiteral("text/html"));
        // Entries are tried in the list's order; one whose Exec yields no program falls through to
        // the next entry, then to the next list.
        for (const QString& entry : installedEntries(defaults, applications)) {
            QString program = programOfDesktopExec(
                desktopEntryValue(entry, QStringLiteral("Desktop Entry"), QStringLiteral("Exec")));
            // A bare program name is looked up on PATH; when it is not found the name becomes
            // empty and the entry is skipped.
            if (!program.isEmpty() && !QDir::isAbsolutePath(program))
                program = QStandardPaths::findExecutable(program);
            // Quoted so that browserFromCommand takes it back out: /usr/bin/b becomes "/usr/bin/b"
            // %1.
            if (!program.isEmpty())
                return QLatin1Char('"') + program + QStringLiteral("\" %1");
        }
    }
    return {};
}

bool openHelpFile(const QString& path)
{
    const QStringList types{QStringLiteral("application/vnd.ms-htmlhelp"),
                            QStringLiteral("application/x-chm")};
    // Both common CHM types are accepted, and a program must declare one of them, because
    // openWithDesktop reports nothing back.
    if (!QFileInfo::exists(path) || !desktopHasProgramFor(types))
        return false;
    // True once the file is handed over; whether a viewer then starts is not known here.
    openWithDesktop(QUrl::fromLocalFile(path).toString());
    return true;
}

void startProgram(const QString& program, const QString& argument)
{
    // Detached, so nothing waits on the browser, and a failed start goes unreported.
    QProcess::startDetached(program, {argument});
}
