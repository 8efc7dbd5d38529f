#include "loggrid.h"

#include "logpagemodel.h"

#include <algorithm>

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QKeySequence>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

// A row changed on the shared log's server by anyone but its own machine's recording stands
// out in dark red.
class ChangedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(LogPageModel::AlteredRole).toBool())
            option->palette.setColor(QPalette::Text, QColor(Qt::darkRed));
    }
};

} // namespace

void setupLogGrid(QTableView* view)
{
    view->setItemDelegate(new ChangedRowDelegate(view));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Tab leaves the grid for the filter, as everywhere else in the window; the arrow keys
    // move within it.
    view->setTabKeyNavigation(false);
    view->setShowGrid(true);
    view->verticalHeader()->setDefaultSectionSize(18);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(false);
    // Newest first until the user clicks a title; the order is the log's own SQL.
    view->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    view->setSortingEnabled(true);
    // The keyboard's way to click a title: Ctrl+Shift+S sorts by the current cell's column,
    // again for the other way round.
    auto* sortKey = new QShortcut(logGridSortKey, view);
    sortKey->setContext(Qt::WidgetShortcut);
    QObject::connect(sortKey, &QShortcut::activated, view, [view] {
        // Sorting resets the rows: with no cell current, the column it is sorted by.
        QHeaderView* header = view->horizontalHeader();
        const int column = view->currentIndex().isValid()
                               ? view->currentIndex().column()
                               : std::max(header->sortIndicatorSection(), 0);
        const bool again = header->sortIndicatorSection() == column &&
                           header->sortIndicatorOrder() == Qt::AscendingOrder;
        view->sortByColumn(column, again ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
}

void applyLogGridColumns(QAbstractItemModel* model, QTableView* view)
{
    int column = 0;
    for (const LogGridColumn& c : logGridColumns) {
        if (column >= model->columnCount())
            break;
        model->setHeaderData(column, Qt::Horizontal, QString::fromLatin1(c.title));
        view->setColumnWidth(column, c.width);
        ++column;
    }
    // The last column takes what is left when the others do not fill the grid.
    view->horizontalHeader()->setStretchLastSection(true);
}
