#pragma once
// Where the running program's own file is.

#include <QString>

// The folder of the running program's executable: Linux asks the kernel (/proc/self/exe, the
// real file behind any link); elsewhere it follows argv0.
QString executableFolder(const char* argv0);
