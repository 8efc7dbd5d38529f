#pragma once
// What the running program was started as: its own file and its command line.

#include <QString>
#include <QStringList>

// The folder of the running program's executable: Linux asks the kernel (/proc/self/exe, the
// real file behind any link); Windows asks the system for the module's wide path.
QString executableFolder(const char* argv0);

// The command line's arguments, the program's name first, as the user typed them: Linux
// decodes argv in the locale's encoding; Windows reads the wide command line, since argv holds
// the ANSI code page's rendering, which replaces every character outside it with "?".
QStringList commandLineArguments(int argc, char* argv[]);
