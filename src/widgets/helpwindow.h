#pragma once
// The help's pages in a window of the program's own, for a desktop without a viewer for the
// compiled help file (the usual case on Linux): the contents list beside the page, and the
// links between pages followed. The pages are built into the program.

#include <QWidget>

#include <functional>

class QListWidget;
class QTextBrowser;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows a page ("index.html", ...) and brings the window to the front.
    void showPage(const QString& page);
    QString currentPage() const;

    // How a link out of the help (http:, mailto:) is opened.
    std::function<void(const QUrl& url)> openExternal;

    // The pages in the order of the contents: file name and title.
    static QList<std::pair<QString, QString>> contents();

protected:
    // Esc closes the window, as it does a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QListWidget* m_contents;
    QTextBrowser* m_page;
};
