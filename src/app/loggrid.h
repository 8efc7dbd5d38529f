#pragma once
// The log grid: which fields it shows, under which titles and widths.

class QAbstractItemModel;
class QTableView;

struct LogGridColumn {
    const char* field;
    const char* title;
    int width;
};

inline constexpr LogGridColumn logGridColumns[] = {
    {"tanggal", "Date", 91},       {"waktu", "Time", 84}, {"Entry", "Dial up entry", 227},
    {"Duration", "Duration", 100}, {"cost", "Cost", 80},  {"traffic", "Traffic", 80},
    {"machine", "Machine", 100}, // in a listing of the shared log only
};

// Sets up a read-only, row-selecting grid with centred titles.
void setupLogGrid(QTableView* view);
// Titles and widths; the view forgets them whenever its model is reset.
void applyLogGridColumns(QAbstractItemModel* model, QTableView* view);
