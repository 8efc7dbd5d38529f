#pragma once
// A main window on a fresh working folder, a simulated phone book, a fixed clock and a
// scripted prompter, for the tests of the main window and the windows it opens.

#include "logdatabase.h"
#include "simras.h"
#include "testsupport.h"
#include "umain.h"

#include <memory>

struct MainWindowFixture {
    void setUp()
    {
        m_dir = std::make_unique<TempWorkdir>();
        m_sim = SimFile{m_dir->file(QStringLiteral("dialup.sim")), {}};
        m_prompter = ScriptedPrompter{};
        m_clock = FixedClock{};
        m_window = std::make_unique<TFmain>(services(false));
    }
    void tearDown()
    {
        m_window.reset();
        m_dir.reset();
    }
    // What a main window is made with; tray: whether the desktop has a notification area.
    MainWindowServices services(bool tray)
    {
        MainWindowServices s;
        s.dialUp = std::make_unique<TDialUp>(std::make_unique<ras::SimRasApi>(m_sim.path));
        s.database = LogDatabase::open(QStringLiteral("config/log.db"), IgnoredError{});
        s.clock = &m_clock;
        s.prompter = &m_prompter;
        s.useTray = tray;
        s.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        return s;
    }

    // One poll of a window on this fixture's services, a second after the last.
    void poll(TFmain& window)
    {
        m_clock.tick();
        window.Timer3Timer();
    }

    std::unique_ptr<TempWorkdir> m_dir;
    SimFile m_sim;
    FixedClock m_clock;
    ScriptedPrompter m_prompter;
    std::unique_ptr<TFmain> m_window;
};
