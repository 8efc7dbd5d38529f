/*
 * A never-shown widget, "Fprintlog", carrying the usage report.
 */
#include "uprintlog.h"

TFprintlog::TFprintlog(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Fprintlog"));
}
