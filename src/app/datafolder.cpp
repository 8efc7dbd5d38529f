/*
 * Picks the folder the program keeps its data in, fills its config subfolder and makes it the
 * working directory. chooseDataFolder decides between an explicit option, an installed layout (a
 * bin folder beside share/dialtally) and the current folder. For the installed case it also names
 * the shipped config folder. enterDataFolder then creates config, copies in shipped files not yet
 * there and changes into the folder. executableFolder supplies the folder chooseDataFolder checks
 * for bin.
 */
#include "datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

DataFolderChoice chooseDataFolder(const QString& option, const QString& executableDir,
                                  const QString& dataHome, const QString& current)
{
    // A relative option is taken from the current folder: "logs" run from /home/u gives
    // /home/u/logs; an absolute one stays as given.
    if (!option.isEmpty())
        return {QDir(current).absoluteFilePath(option), {}};
    const QDir bin(executableDir);
    const QString shared = QDir::cleanPath(executableDir + QStringLiteral("/../share/dialtally"));
    // An install such as /usr/bin with /usr/share/dialtally keeps its data in the user's data
    // home, seeded from the shared config.
    if (bin.dirName() == QLatin1String("bin") && QFileInfo(shared).isDir())
        return {dataHome + QStringLiteral("/dialtally"), shared + QStringLiteral("/config")};
    return {current, {}};
}

bool enterDataFolder(const DataFolderChoice& choice, QString* error)
{
    const QDir folder(choice.folder);
    if (!folder.mkpath(QStringLiteral("config"))) {
        if (error)
            *error = QStringLiteral("the data folder \"%1\" cannot be created").arg(choice.folder);
        return false;
    }
    if (!choice.shipped.isEmpty()) {
        const QDir shipped(choice.shipped);
        for (const QString& name : shipped.entryList(QDir::Files)) {
            const QString target = folder.filePath(QStringLiteral("config/") + name);
            // Files already present are left alone, so edits survive. A copy gets the shipped
            // file's permissions plus owner write, so it can be changed later.
            if (!QFileInfo::exists(target) && QFile::copy(shipped.filePath(name), target))
                QFile(target).setPermissions(QFile(shipped.filePath(name)).permissions() |
                                             QFile::WriteOwner);
        }
    }
    // Entering the folder comes last, after config exists, so relative paths used afterwards
    // resolve inside it.
    if (!QDir::setCurrent(choice.folder)) {
        if (error)
            *error = QStringLiteral("the data folder \"%1\" cannot be used").arg(choice.folder);
        return false;
    }
    return true;
}

QString executableFolder(const char* argv0)
{
#ifdef Q_OS_LINUX
    // On Linux the running file's real path, through any symlink; otherwise argv0's folder, which
    // for a relative argv0 depends on the current folder.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!self.isEmpty())
        return QFileInfo(self).absolutePath();
#endif
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}
