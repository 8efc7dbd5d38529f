#include "datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The files the program ships in config/; only these are ever copied into a data folder.
const char* const shippedFiles[] = {"tip.cfg", "iklan.cfg", "flink"};

} // namespace

DataFolderChoice chooseDataFolder(const QString& option, const QString& executableDir,
                                  const QString& dataHome, const QString& current)
{
    const QDir bin(executableDir);
    const QString shared = QDir::cleanPath(executableDir + QStringLiteral("/../share/dialtally"));
    const bool installed = bin.dirName() == QLatin1String("bin") && QFileInfo(shared).isDir();
    if (!option.isEmpty()) {
        // A new folder gets the shipped texts too: the installed ones, else those of the
        // folder it is started from, of the unpacked folder the program is in, or of the
        // source folder whose build/ it is in, the first that has them.
        QString shipped;
        if (installed) {
            shipped = shared + QStringLiteral("/config");
        } else {
            for (const QString& folder :
                 {current, executableDir, QDir::cleanPath(executableDir + QStringLiteral("/.."))})
                if (shipped.isEmpty() &&
                    QFileInfo::exists(folder + QStringLiteral("/config/tip.cfg")))
                    shipped = folder + QStringLiteral("/config");
        }
        return {QDir(current).absoluteFilePath(option), shipped};
    }
    if (installed)
        return {dataHome + QStringLiteral("/dialtally"), shared + QStringLiteral("/config")};
    return {current, {}};
}

bool enterDataFolder(const DataFolderChoice& choice, QString& error)
{
    const QDir folder(choice.folder);
    if (!folder.mkpath(QStringLiteral("config"))) {
        error = QStringLiteral("the data folder \"%1\" cannot be created").arg(choice.folder);
        return false;
    }
    if (!choice.shipped.isEmpty()) {
        const QDir shipped(choice.shipped);
        for (const char* file : shippedFiles) {
            const QString name = QString::fromLatin1(file);
            const QString target = folder.filePath(QStringLiteral("config/") + name);
            if (QFileInfo::exists(shipped.filePath(name)) && !QFileInfo::exists(target) &&
                QFile::copy(shipped.filePath(name), target))
                QFile(target).setPermissions(QFile(shipped.filePath(name)).permissions() |
                                             QFile::WriteOwner);
        }
    }
    if (!QDir::setCurrent(choice.folder)) {
        error = QStringLiteral("the data folder \"%1\" cannot be used").arg(choice.folder);
        return false;
    }
    return true;
}

QString findHelpFile(const QString& dataFolder, const QString& executableDir)
{
    const QString help = QStringLiteral("dialtally help/dialtally.chm");
    const QString places[] = {dataFolder, executableDir,
                              executableDir + QStringLiteral("/../share/dialtally")};
    for (const QString& place : places) {
        const QString path = QDir::cleanPath(place + u'/' + help);
        if (QFileInfo::exists(path))
            return path;
    }
    return QDir::cleanPath(dataFolder + u'/' + help);
}
