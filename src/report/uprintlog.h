#pragma once
// The usage report's form: the report (its layout and rows) held by the program's window
// objects. Never shown; the preview window draws it.

#include "usagereport.h"

#include <QWidget>

class TFprintlog : public QWidget, public UsageReport {
    Q_OBJECT
public:
    explicit TFprintlog(QWidget* parent = nullptr);
};
