// A build without SQLite's own functions: the export reads through Qt SQL.
#include "exportrows.h"

std::unique_ptr<ExportRowReader> openExportRows(const QSqlDatabase& db, const ListedRows& listed)
{
    return openQtExportRows(db, listed);
}
