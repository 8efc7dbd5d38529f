#pragma once
// Where the program keeps its data (the working folder its relative paths start from:
// config/ with the log, the settings and the texts):
//   --data DIR                              DIR, the shipped texts copied in when absent
//                                           (the installed ones, else those of the current
//                                           folder's config/)
//   installed: its binary in PREFIX/bin beside PREFIX/share/dialtally
//                                           $XDG_DATA_HOME/dialtally, the shipped texts copied
//                                           in from PREFIX/share/dialtally/config when absent
//   anywhere else (the source or build folder, `make run`)
//                                           the current folder, as it always was

#include <QString>

struct DataFolderChoice {
    QString folder;
    QString shipped; // where the shipped config files are copied from; empty: nowhere
};

DataFolderChoice chooseDataFolder(const QString& option, const QString& executableDir,
                                  const QString& dataHome, const QString& current);

// Creates the folder and its config/, copies in the shipped files it lacks (never over one it
// has) and makes it the current folder. False, with the reason in error, when it cannot.
bool enterDataFolder(const DataFolderChoice& choice, QString& error);

// The compiled help file the program opens: "dialtally help/dialtally.chm" below the data
// folder when it is there, else beside the program's own file (a build folder, an unpacked
// Windows folder), else in the installed share/dialtally; the data folder's path when none is.
QString findHelpFile(const QString& dataFolder, const QString& executableDir);
