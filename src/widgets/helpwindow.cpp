/*
 * Shows help pages built into the program's resources: a contents list, read from the toc.hhc
 * entries, beside a text browser. Picking an entry loads its file; relative or qrc links stay in
 * the browser, and any other link goes to openExternal when one is set. Each page change selects
 * the list row whose file matches, so list and page stay in step.
 */
#include "helpwindow.h"

#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>

namespace {

// Also the browser's search path, so a bare name such as "index.html" is found under it.
const QString pages = QStringLiteral(":/help/");

} // namespace

QList<std::pair<QString, QString>> HelpWindow::contents()
{
    // The table of contents the compiled help has, read from the same file.
    QList<std::pair<QString, QString>> list;
    QFile toc(pages + QStringLiteral("toc.hhc"));
    if (!toc.open(QIODevice::ReadOnly))
        return list;
    // Capture 1 is the title and capture 2 the file, stored as (file, title); a Name/Local pair
    // with other spacing or attribute order is not matched.
    static const QRegularExpression item(
        QStringLiteral("name=\"Name\" value=\"([^\"]*)\"><param name=\"Local\" value=\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(toc.readAll());
    for (auto it = item.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        list.append({m.captured(2), m.captured(1)});
    }
    return list;
}

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_contents(new QListWidget(this))
    , m_page(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Dialtally help"));
    resize(760, 520);
    m_contents->setObjectName(QStringLiteral("contents"));
    m_page->setObjectName(QStringLiteral("page"));
    m_contents->setMaximumWidth(230);
    for (const auto& [file, title] : contents()) {
        auto* item = new QListWidgetItem(title, m_contents);
        item->setData(Qt::UserRole, file);
    }
    m_page->setSearchPaths({pages});
    m_page->setOpenLinks(false); // pages here, everything else to the desktop
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_contents);
    layout->addWidget(m_page, 1);

    connect(m_contents, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        // Stops the loop of setSource, then sourceChanged selecting this row, then this slot
        // reloading the same page.
        if (item && item->data(Qt::UserRole).toString() != currentPage())
            m_page->setSource(QUrl(item->data(Qt::UserRole).toString()));
    });
    connect(m_page, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (url.isRelative() || url.scheme() == QLatin1String("qrc"))
            m_page->setSource(url);
        else if (openExternal)
            openExternal(url);
    });
    connect(m_page, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        // Only the file name is compared, so a link with a path or a #fragment still selects its
        // row.
        const QString page = url.fileName();
        for (int i = 0; i < m_contents->count(); ++i)
            if (m_contents->item(i)->data(Qt::UserRole).toString() == page) {
                m_contents->setCurrentRow(i);
                break;
            }
    });
}

void HelpWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc with any modifier is passed on.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        close();
    else
        QWidget::keyPressEvent(event);
}

void HelpWindow::showPage(const QString& page)
{
    m_page->setSource(QUrl(page));
    show();
    raise();
    activateWindow();
}

QString HelpWindow::currentPage() const
{
    return m_page->source().fileName();
}
