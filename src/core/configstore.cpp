/*
 * Reads and writes the program's start-up choices, the shared log's settings and the main window's
 * place through the INI helpers, one key per call, while the autostart value is kept apart in an
 * Autostart object. Each INI call opens and reads the whole file, and a write also rewrites it. A
 * function that stores several keys therefore does several full rewrites in order and stops at the
 * first that fails, keeping the keys written before it. Reads never fail: a missing file, section
 * or key yields the fallback given.
 */
#include "configstore.h"

#include "autostart.h"
#include "inifile.h"

#include <cstdlib>

namespace {

const QString general = QStringLiteral("general");
const QString startMinimized = QStringLiteral("startminimized");
const QString tipOfTheDay = QStringLiteral("tipoftheday");
// The two texts a yes/no key is stored as; readers compare with one of them exactly, so any other
// text counts as whichever answer the comparison leaves.
const QString off = QStringLiteral("0");
const QString on = QStringLiteral("1");

} // namespace

bool saveStartupChoices(const QString& iniPath, Autostart& autostart, bool startWithSystem,
                        bool minimizedOnStartup, bool tipOnStartup, const QString& dataFolder,
                        QString& error)
{
    // Both start-up keys are written before the autostart value is touched, so when either write
    // fails the autostart setting stays as it was.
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
    // The launcher is prepared first and the autostart value written only if that succeeds, since
    // && stops at the first false; either failure leaves its message in error.
    if (startWithSystem)
        return Autostart::prepareLauncher(dataFolder, error) &&
               autostart.write(Autostart::launcherPath(dataFolder), error);
    // The result of remove is not checked, so turning autostart off reports success.
    autostart.remove();
    return true;
}

std::optional<StartupChoices> loadStartupChoices(const QString& iniPath, const Autostart& autostart,
                                                 QString& error)
{
    StartupChoices choices;
    QString readError;
    // Failure shows only through readError. An absent value leaves startWithSystem empty, an empty
    // value reads as off and any other text as on.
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
    // True only when the key is missing or exactly "0"; "1", "true" or any other text starts the
    // window minimized.
    return ini::readValue(iniPath, general, startMinimized, off) == off;
}

bool showTipAtStartup(const QString& iniPath)
{
    return ini::readValue(iniPath, general, tipOfTheDay, off) == on;
}

SharedLogSettings readSharedLogSettings(const QString& iniPath)
{
    const QString general = QStringLiteral("general");
    // Both values are trimmed, so a key holding only spaces reads as empty.
    return {ini::readValue(iniPath, general, QStringLiteral("sharedlog"), {}).trimmed(),
            ini::readValue(iniPath, general, QStringLiteral("machine"), {}).trimmed()};
}

MainWindowPlace readMainWindowPlace(const QString& iniPath)
{
    const QString window = QStringLiteral("window");
    const auto number = [&](const char* key, bool& ok) {
        return ini::readValue(iniPath, window, QString::fromLatin1(key), {}).toInt(&ok);
    };
    MainWindowPlace place;
    bool wide = false, high = false, across = false, down = false, max = false;
    // Width and height are kept only as a pair: both must parse and lie in 1..100000, so "800"
    // with a missing or zero height gives no size at all.
    const int width = number("width", wide), height = number("height", high);
    if (wide && high && width > 0 && height > 0 && width <= 100000 && height <= 100000)
        place.size = QSize(width, height);
    const int x = number("x", across), y = number("y", down);
    // The position may be negative, as for a frame left of or above the primary screen, but each
    // axis must stay within 100000 either way.
    if (across && down && std::abs(x) <= 100000 && std::abs(y) <= 100000)
        place.position = QPoint(x, y);
    // Only the exact number 1 counts as maximized; "2", "yes" or a missing key leave it false.
    place.maximized = number("maximized", max) == 1 && max;
    return place;
}

bool keepMainWindowPlace(const QString& iniPath, const MainWindowPlace& place)
{
    const QString window = QStringLiteral("window");
    const auto write = [&](const char* key, int value) {
        return ini::writeValue(iniPath, window, QString::fromLatin1(key), QString::number(value));
    };
    // An absent part is not written, so its old keys stay in the file. Maximized is always written
    // unless an earlier write failed, because && stops at the first false.
    return (!place.size ||
            (write("width", place.size->width()) && write("height", place.size->height()))) &&
           (!place.position ||
            (write("x", place.position->x()) && write("y", place.position->y()))) &&
           write("maximized", place.maximized ? 1 : 0);
}
