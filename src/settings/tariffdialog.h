#pragma once
// The tariff of one phone-book entry, opened from its plan window: the charging unit, the fee
// and minimum per connection, the holidays and the time bands (a table), checked as --tariff
// checks its file.

#include "tariff.h"

#include <QDialog>
#include <QSqlDatabase>

#include <functional>

class Prompter;
class QLineEdit;
class QTableWidget;
class QToolButton;

class TariffDialog : public QDialog {
    Q_OBJECT
public:
    TariffDialog(QSqlDatabase db, Prompter& prompter, QWidget* parent = nullptr);

    // Shows the entry's tariff (or none) for editing.
    void edit(const QString& entry);
    // Checks and keeps the typed tariff, charging the entry's rows anew; false, said to the
    // user, when a value is refused or the entry left the phone book.
    bool save();
    // Removes the entry's tariff: its rows are priced by the hour again.
    bool remove();
    // Closing (Esc, "close", the title bar) with edits not saved asks first.
    void reject() override;
    // A band more at the end of the table; the selected band's row removed.
    void addBand();
    void removeBand();

    // The phone book's names as they are now; the tariff of an entry no longer there is
    // refused.
    std::function<QStringList()> entryNames;

    QLineEdit* unitEdit;
    QLineEdit* feeEdit;
    QLineEdit* minimumEdit;
    QLineEdit* holidaysEdit;
    QTableWidget* bandTable; // name, days, from, to, per hour, per MB

signals:
    // A tariff was kept or removed: every figure of the entry's rows may differ.
    void tariffChanged();

private:
    // What the fields and the table hold now (a cell being typed in, as typed so far).
    TariffTexts typed() const;
    // The cell being typed in, if any, is given what was typed.
    void keepTypedCell();

    QSqlDatabase m_db;
    TariffTexts m_shown; // as edit() showed it
    Prompter& m_prompter;
    QString m_entry;
};
