// The main window's commands: the toolbar's and menus' handlers (links, help, about, tip,
// configuration, report).
#include "umain.h"

#include "datafolder.h"
#include "dialogs.h"
#include "helpwindow.h"
#include "links.h"
#include "placement.h"
#include "reportcommand.h"
#include "reportoutput.h"
#include "shell.h"
#include "uabout.h"
#include "uconfig.h"
#include "uprintlog.h"
#include "utip.h"

#include <QCoreApplication>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QUrl>

void TFmain::OpenURL(const QString& url)
{
    openWithBrowser(url);
}

void TFmain::SpeedButton6Click()
{
    OpenURL(links::siteBase());
}

void TFmain::gotohomepage1Click()
{
    OpenURL(links::siteBase() + QLatin1Char('/'));
}

void TFmain::Label9Click()
{
    OpenURL(links::siteBase() + QStringLiteral("/download.htm"));
}

void TFmain::onlinehelp1Click()
{
    OpenURL(links::siteBase() + QStringLiteral("/helpfile.htm"));
}

void TFmain::help1Click()
{
    // The compiled help where the platform can show it and the file is there; else the same
    // pages in the program's own window. Never nothing.
    if (openHelpFile(findHelpFile(QDir::currentPath(), QCoreApplication::applicationDirPath())))
        return;
    if (!m_help) {
        m_help = new HelpWindow(this);
        m_help->setFont(font());
        new WindowPlacer(m_help, [this](const QMargins& frame) {
            return centredClientRect(m_help->size(), frame, frameGeometry());
        });
        m_help->openExternal = [this](const QUrl& url) {
            if (url.scheme() == QLatin1String("mailto"))
                openWithDesktop(url.toString());
            else
                OpenURL(url.toString());
        };
    }
    m_help->showPage(QStringLiteral("index.html"));
}

void TFmain::about2Click()
{
    if (Fabout)
        Fabout->about2Click();
}

void TFmain::tipoftheday1Click()
{
    if (Ftip)
        Ftip->popUp();
}

QStringList TFmain::refreshEntryNames()
{
    m_state.EntryNames.clear();
    m_services.dialUp->GetEntries();
    return m_state.EntryNames;
}

void TFmain::SpeedButton4Click()
{
    if (Fconfig)
        Fconfig->exec();
}

void TFmain::SpeedButton1Click()
{
    sortlog();
    if (!Fprintlog) {
        m_services.prompter->message(this, printerMessage());
        return;
    }
    if (m_preview) {
        // One preview at a time: bring it back to the front.
        m_preview->showNormal();
        m_preview->raise();
        m_preview->activateWindow();
        return;
    }
    // From the log listed: this machine's, or the shared log's copy.
    prepareReport(*Fprintlog, m_log->heading(), logView().totals(), logView().source(),
                  logView().listed(), m_services.locale);
    m_preview = openReportPreview(*Fprintlog, this,
                                  [this] { m_services.prompter->message(this, printerMessage()); });
}
