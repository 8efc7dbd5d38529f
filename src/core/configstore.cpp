#include "configstore.h"

#include "autostart.h"
#include "inifile.h"

namespace {

const QString general = QStringLiteral("general");
const QString startMinimized = QStringLiteral("startminimized");
const QString tipOfTheDay = QStringLiteral("tipoftheday");
const QString off = QStringLiteral("0");
const QString on = QStringLiteral("1");

} // namespace

bool saveStartupChoices(const QString& iniPath, Autostart& autostart, bool startWithSystem,
                        bool minimizedOnStartup, bool tipOnStartup, const QString& dataFolder,
                        QString& error)
{
    for (const auto& [key, checked] :
         {std::pair{startMinimized, minimizedOnStartup}, std::pair{tipOfTheDay, tipOnStartup}}) {
        if (!ini::writeValue(iniPath, general, key, checked ? on : off)) {
            error = QStringLiteral("Unable to write to %1").arg(iniPath);
            return false;
        }
    }
    return setStartWithSystem(autostart, startWithSystem, dataFolder, error);
}

bool setStartWithSystem(Autostart& autostart, bool startWithSystem, const QString& dataFolder,
                        QString& error)
{
    if (startWithSystem)
        return Autostart::prepareLauncher(dataFolder, error) &&
               autostart.write(Autostart::launcherPath(dataFolder), error);
    autostart.remove();
    return true;
}

std::optional<StartupChoices> loadStartupChoices(const QString& iniPath, const Autostart& autostart,
                                                 QString& error)
{
    StartupChoices choices;
    QString readError;
    const std::optional<QString> value = autostart.read(readError);
    if (!readError.isEmpty()) {
        error = readError;
        return std::nullopt;
    }
    if (value)
        choices.startWithSystem = !value->isEmpty();
    choices.minimizedOnStartup = ini::readValue(iniPath, general, startMinimized, off) == on;
    choices.tipOnStartup = ini::readValue(iniPath, general, tipOfTheDay, off) == on;
    return choices;
}

bool showMainWindowAtStartup(const QString& iniPath)
{
    return ini::readValue(iniPath, general, startMinimized, off) == off;
}

bool showTipAtStartup(const QString& iniPath)
{
    return ini::readValue(iniPath, general, tipOfTheDay, off) == on;
}

SharedLogSettings readSharedLogSettings(const QString& iniPath)
{
    const QString general = QStringLiteral("general");
    return {ini::readValue(iniPath, general, QStringLiteral("sharedlog"), {}).trimmed(),
            ini::readValue(iniPath, general, QStringLiteral("machine"), {}).trimmed()};
}

std::optional<QSize> readMainWindowSize(const QString& iniPath)
{
    const QString window = QStringLiteral("window");
    bool wide = false, high = false;
    const int width = ini::readValue(iniPath, window, QStringLiteral("width"), {}).toInt(&wide);
    const int height = ini::readValue(iniPath, window, QStringLiteral("height"), {}).toInt(&high);
    if (!wide || !high || width <= 0 || height <= 0 || width > 100000 || height > 100000)
        return std::nullopt;
    return QSize(width, height);
}

bool keepMainWindowSize(const QString& iniPath, QSize size)
{
    const QString window = QStringLiteral("window");
    return ini::writeValue(iniPath, window, QStringLiteral("width"),
                           QString::number(size.width())) &&
           ini::writeValue(iniPath, window, QStringLiteral("height"),
                           QString::number(size.height()));
}
