#pragma once
// The plan of one phone-book entry, opened from the configuration dialog: the billing day, the
// price per MB, the allowances (by band too), the warning per cents and the limit that acts (warn,
// hang up or run a command), checked as the command line checks them.

#include <QDialog>
#include <QSqlDatabase>

#include <functional>

class Prompter;
class QComboBox;
class QLineEdit;
class TariffDialog;

class PlanDialog : public QDialog {
    Q_OBJECT
public:
    PlanDialog(QSqlDatabase db, Prompter& prompter, QWidget* parent = nullptr);

    // Shows the entry's plan (or an empty one) for editing.
    void edit(const QString& entry);
    // Checks and keeps the typed plan; false, said to the user, when a value is refused or the
    // entry left the phone book.
    bool save();
    // Removes the entry's plan.
    bool remove();

    // The phone book's names as they are now; the plan of an entry no longer there is refused.
    std::function<QStringList()> entryNames;

    QLineEdit* dayEdit;
    QLineEdit* perMbEdit;
    QLineEdit* timeEdit;
    QLineEdit* trafficEdit;
    QLineEdit* moneyEdit;
    QLineEdit* warnEdit;
    QLineEdit* actAtEdit;
    QComboBox* actCombo; // in the order of PlanAction::Kind
    QLineEdit* commandEdit;
    QLineEdit* bandsEdit; // the allowances by band, as the command line writes them
    // "tariff...": the entry's tariff, in a window of its own.
    TariffDialog* tariffDialog() const { return m_tariff; }
    void editTariff();

signals:
    // A plan or tariff was kept or removed.
    void planChanged();

private:
    // The action as the command line writes it, empty while the limit is off.
    QString actText() const;

    QSqlDatabase m_db;
    Prompter& m_prompter;
    QString m_entry;
    TariffDialog* m_tariff;
};
