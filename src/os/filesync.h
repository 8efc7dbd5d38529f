#pragma once
// Making what was written to a file reach the disk.

#include <QFileDevice>

// Flushes file and asks the system to put its data on the disk; false when either fails
// (a full disk may say so only here).
bool syncToDisk(QFileDevice& file);
