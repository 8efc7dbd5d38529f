#pragma once
// Starting the program at login: one named value holding the command to start.
// Linux: the XDG autostart entry $XDG_CONFIG_HOME/autostart/dialtally.desktop, whose Exec is
// the value. Windows: the string value "dialtally" under the current user's Run key
// (Software\Microsoft\Windows\CurrentVersion\Run).

#include <QString>

#include <memory>
#include <optional>

class Autostart {
public:
    virtual ~Autostart() = default;

    // The value's data: empty when there is none. Nothing when the place that holds it cannot
    // be opened; error is set when the value exists but cannot be read as text.
    virtual std::optional<QString> read(QString& error) const = 0;
    // Writes the value, replacing an older one whole.
    virtual bool write(const QString& data, QString& error) = 0;
    // Removes the value; removing a missing value is no error.
    virtual void remove() = 0;

    // What the value holds for the program in dataFolder. Linux: its launcher config/flink,
    // which starts the program in that folder. Windows: the command line of this program's
    // own file with --data and the folder, since Windows can start nothing from a file
    // without an extension.
    static QString launcherPath(const QString& dataFolder);
    // Readies what the value starts, before it is written. Linux: config/flink must be there
    // to run (else false, with why in error), and config/flink.program names this program's
    // file, so that the launcher starts this very program even where it is not installed.
    // A data folder without a config/ folder is left alone. Windows: nothing to ready.
    static bool prepareLauncher(const QString& dataFolder, QString& error);
};

// The platform's autostart.
std::unique_ptr<Autostart> systemAutostart();
