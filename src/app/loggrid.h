#pragma once
// The log grid: which fields it shows, under which titles and widths.

#include <Qt>

class QAbstractItemModel;
class QTableView;

struct LogGridColumn {
    const char* field;
    const char* title;
    int width;
};

inline constexpr LogGridColumn logGridColumns[] = {
    {"tanggal", "Date", 91},
    {"waktu", "Time", 84},
    {"Entry", "Dial up entry", 227},
    {"Duration", "Duration", 100},
    {"cost", "Cost", 80},
    {"down", "Down", 72},
    {"up", "Up", 64},
    {"machine", "Machine", 100}, // in a listing of the shared log only
};

// Sorts the grid by the current cell's column, as a click on its title does.
inline constexpr auto logGridSortKey = Qt::CTRL | Qt::SHIFT | Qt::Key_S;

// Sets up a read-only, row-selecting grid with centred titles.
void setupLogGrid(QTableView* view);
// Titles and widths; the view forgets them whenever its model is reset.
void applyLogGridColumns(QAbstractItemModel* model, QTableView* view);
