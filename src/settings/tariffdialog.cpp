/*
 * Builds the tariff window for one entry: four fields and a six-column band table, read and
 * written as TariffTexts. edit() loads the stored tariff into the widgets and keeps a snapshot of
 * them in m_shown. typed() reads the widgets back in the same shape, and reject() compares the two
 * before closing. save() parses the typed texts and stores the tariff, then reloads through
 * edit(). keepTypedCell() must run before typed() whenever a cell editor may still be open, or
 * that cell's text is missed.
 */
#include "tariffdialog.h"

#include "charges.h"
#include "dialogs.h"
#include "formstyle.h"
#include "tariff.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QShortcut>
#include <QTableWidget>
#include <QToolButton>

TariffDialog::TariffDialog(QSqlDatabase db, Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Tool)
    , m_db(std::move(db))
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("Ftariff"));
    setFixedSize(421, 334);
    setFont(formFont());
    fillBackground(this, Qt::white);
    // The same layout as the plan window's fields, except that the width varies and the hint is a
    // placeholder inside the edit.
    const auto field = [this](const char* name, const QString& label, const QString& hint, int y,
                              int width) {
        addLabel(this, QString(), label, 12, y + 4);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(132, y, width, 21);
        edit->setPlaceholderText(hint);
        return edit;
    };
    unitEdit = field("unitEdit", QStringLiteral("charging unit (s) :"),
                     QStringLiteral("1 (per second)"), 12, 97);
    feeEdit = field("feeEdit", QStringLiteral("fee a connection :"), QStringLiteral("0"), 40, 97);
    minimumEdit =
        field("minimumEdit", QStringLiteral("minimum charge :"), QStringLiteral("0"), 68, 97);
    holidaysEdit = field("holidaysEdit", QStringLiteral("holidays :"),
                         QStringLiteral("2026-12-25, 2026-12-26"), 96, 277);

    // The six columns are in the order that TariffTexts bands use; typed() reads every column of
    // every row.
    bandTable = new QTableWidget(0, 6, this);
    bandTable->setObjectName(QStringLiteral("bandTable"));
    bandTable->setGeometry(12, 126, 397, 164);
    bandTable->setHorizontalHeaderLabels({QStringLiteral("band"), QStringLiteral("days"),
                                          QStringLiteral("from"), QStringLiteral("to"),
                                          QStringLiteral("per hour"), QStringLiteral("per MB")});
    bandTable->verticalHeader()->setVisible(false);
    bandTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The days column fits its text and the other columns share the rest of the width.
    bandTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    bandTable->setToolTip(QStringLiteral("Days: mon ... sun, mon-fri, all, holiday (joined by "
                                         "commas). From and to: 08:00, 24:00; to before from "
                                         "crosses midnight. The first band that holds a "
                                         "moment prices it; others take the cost per hour. Per "
                                         "MB: the band's bytes, beside the plan's price (may "
                                         "be empty)."));

    // By keyboard alone: Tab leaves the table for the buttons (cells are walked with the arrow
    // keys, edited with F2 or by typing), Ctrl+Enter saves from anywhere in the window.
    bandTable->setTabKeyNavigation(false);
    // Both the main Return key and the keypad Enter key save. The open cell is committed first so
    // save() sees its text.
    for (const QKeySequence& key :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [this] {
            keepTypedCell();
            save();
        });

    // All five buttons sit in one row at y 298, each 76 pixels wide, at the given x.
    const auto button = [this](const char* name, const QString& text, int x) {
        return addButton(this, QString::fromLatin1(name), text, {x, 298, 76, 25}, false);
    };
    connect(button("addBandButton", QStringLiteral("add band"), 12), &QToolButton::clicked, this,
            &TariffDialog::addBand);
    connect(button("removeBandButton", QStringLiteral("remove band"), 92), &QToolButton::clicked,
            this, &TariffDialog::removeBand);
    connect(button("saveButton", QStringLiteral("save "), 172), &QToolButton::clicked, this,
            &TariffDialog::save);
    connect(button("noTariffButton", QStringLiteral("no tariff"), 252), &QToolButton::clicked, this,
            &TariffDialog::remove);
    connect(button("closeButton", QStringLiteral("close"), 333), &QToolButton::clicked, this,
            &QDialog::close);
}

void TariffDialog::edit(const QString& entry)
{
    m_entry = entry;
    setWindowTitle(QStringLiteral("tariff of %1").arg(entry));
    // An entry with no tariff shows the texts of a default Tariff.
    const TariffTexts texts = tariffTexts(entryTariff(m_db, entry).value_or(Tariff()));
    unitEdit->setText(texts.unit);
    feeEdit->setText(texts.fee);
    minimumEdit->setText(texts.minimum);
    holidaysEdit->setText(texts.holidays);
    // Clears the rows first so the bands of a previously edited entry do not stay behind.
    bandTable->setRowCount(0);
    for (const QStringList& band : texts.bands) {
        const int row = bandTable->rowCount();
        bandTable->insertRow(row);
        // A band can have fewer cells than the table has columns; the missing items read back as
        // empty text.
        for (int column = 0; column < band.size(); ++column)
            bandTable->setItem(row, column, new QTableWidgetItem(band[column]));
    }
    // Taken from typed() after filling, not from texts, so that an unchanged window compares equal
    // in reject().
    m_shown = typed();
}

TariffTexts TariffDialog::typed() const
{
    TariffTexts texts{
        unitEdit->text(), feeEdit->text(), minimumEdit->text(), holidaysEdit->text(), {}};
    for (int row = 0; row < bandTable->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < bandTable->columnCount(); ++column) {
            const QTableWidgetItem* item = bandTable->item(row, column);
            // A cell with no item reads as empty text, so new and empty cells compare the same.
            cells << (item ? item->text() : QString());
        }
        texts.bands << cells;
    }
    return texts;
}

void TariffDialog::keepTypedCell()
{
    // A cell's editor keeps what was typed in it when it loses the focus.
    const QWidget* focus = QApplication::focusWidget();
    // Only an editor open inside the table gets here. Moving the focus to the table itself makes
    // that editor hand over its text.
    if (focus && focus != bandTable && bandTable->isAncestorOf(focus))
        bandTable->setFocus();
}

void TariffDialog::reject()
{
    keepTypedCell();
    // Asks only when an entry is open and the widgets differ from the last load. If the user
    // declines, the window stays open.
    if (!m_entry.isEmpty() && typed() != m_shown &&
        !m_prompter.confirm(this,
                            QStringLiteral("Close without saving the tariff of %1?").arg(m_entry)))
        return;
    QDialog::reject();
}

void TariffDialog::addBand()
{
    const int row = bandTable->rowCount();
    bandTable->insertRow(row);
    // A new band covers every day from 00:00 to 24:00, with its name and prices left empty.
    const QStringList start = {QString(),
                               QStringLiteral("all"),
                               QStringLiteral("00:00"),
                               QStringLiteral("24:00"),
                               QString(),
                               QString()};
    for (int column = 0; column < start.size(); ++column)
        bandTable->setItem(row, column, new QTableWidgetItem(start[column]));
    bandTable->setCurrentCell(row, 0);
    // Opens the name cell for typing at once.
    bandTable->editItem(bandTable->item(row, 0));
}

void TariffDialog::removeBand()
{
    // currentRow() is -1 when no row is current, and then nothing is removed.
    if (bandTable->currentRow() >= 0)
        bandTable->removeRow(bandTable->currentRow());
}

bool TariffDialog::save()
{
    // The same entry check as the plan window, but shown as a warning.
    if (m_entry.isEmpty() || (entryNames && !entryNames().contains(m_entry))) {
        m_prompter.warning(this, QStringLiteral("The entry \"%1\" is no longer in the phone "
                                                "book")
                                     .arg(m_entry));
        return false;
    }
    QString error;
    const std::optional<Tariff> tariff = tariffFromTexts(typed(), error);
    if (!tariff) {
        m_prompter.warning(this, error);
        return false;
    }
    // A tariff that isPlain() is stored as none, the same as "no tariff".
    if (!setEntryTariff(m_db, m_entry, tariff->isPlain() ? std::nullopt : tariff, error)) {
        m_prompter.error(this, QStringLiteral("The tariff was not saved: %1").arg(error));
        return false;
    }
    // Reloading resets m_shown, so closing right after a save does not ask.
    edit(m_entry); // as it now reads
    emit tariffChanged();
    m_prompter.message(this, QStringLiteral("Configuration has been saved"));
    return true;
}

bool TariffDialog::remove()
{
    QString error;
    // Removed without asking. edit() then shows the default tariff, and m_shown matches it.
    if (!setEntryTariff(m_db, m_entry, std::nullopt, error)) {
        m_prompter.error(this, QStringLiteral("The tariff was not removed: %1").arg(error));
        return false;
    }
    edit(m_entry);
    emit tariffChanged();
    return true;
}
