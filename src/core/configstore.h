#pragma once
// The three start-up choices and where they live: two keys of section "general" in the
// settings file, and the autostart value.

#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

class Autostart;

constexpr const char* settingsPath = "config/config.ini";

struct StartupChoices {
    std::optional<bool> startWithSystem; // nothing: the autostart place could not be opened
    bool minimizedOnStartup = false;
    bool tipOnStartup = false;
};

// Writes both keys, then sets or removes the autostart value. Stops at the first failure
// with its message in error.
bool saveStartupChoices(const QString& iniPath, Autostart& autostart, bool startWithSystem,
                        bool minimizedOnStartup, bool tipOnStartup, const QString& dataFolder,
                        QString& error);

// Sets (with the program's launcher for dataFolder) or removes the autostart value alone.
bool setStartWithSystem(Autostart& autostart, bool startWithSystem, const QString& dataFolder,
                        QString& error);

// Reads the three choices; nothing, with the message in error, when the autostart value
// cannot be read.
std::optional<StartupChoices> loadStartupChoices(const QString& iniPath, const Autostart& autostart,
                                                 QString& error);

// What the deferred start-up decides from the file itself.
bool showMainWindowAtStartup(const QString& iniPath); // "startminimized" is exactly "0"
bool showTipAtStartup(const QString& iniPath);        // "tipoftheday" is exactly "1"

// The shared log's settings: section "general" of the settings file, keys "sharedlog" (its
// URL; empty: none) and "machine" (this machine's name there; empty: the host's name).
struct SharedLogSettings {
    QString url;
    QString machine;
};
SharedLogSettings readSharedLogSettings(const QString& iniPath);

// The main window as the user left it ([window] width and height inside its frame, x and y
// of its frame's top left corner, maximized 0 or 1); each part missing where none was kept or
// it is not one.
struct MainWindowPlace {
    std::optional<QSize> size;
    std::optional<QPoint> position;
    bool maximized = false;
    bool operator==(const MainWindowPlace&) const = default;
};
MainWindowPlace readMainWindowPlace(const QString& iniPath);
bool keepMainWindowPlace(const QString& iniPath, const MainWindowPlace& place);
