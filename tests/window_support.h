// Shared pieces of the window tests: a hand-set clock, dialogs answered from a script, a
// window with hooks to observe the tick and the decoder's yields, and a temporary station.
// SPDX-License-Identifier: MIT
#pragma once

#include "app/qt/dialogs.h"
#include "app/qt/lamp.h"
#include "app/qt/mainwindow.h"
#include "qt_peer.h"
#include "support/fakeclock.h"
#include "support/files.h"
#include "support/tempdir.h"

#include <QColor>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

namespace rizuzez::testing {

namespace fs = std::filesystem;

// What a dialog was asked, and the state of the window at that moment.
struct Asked {
    QString kind; // "error", "question", "file"
    QString caption, text;
    Dialogs::Icon icon = Dialogs::Icon::Question;
    bool saving = false; // SavingInProgress while the box was open
    QColor lampOnColour;
    bool windowShown = false; // the main window was visible
};

class ScriptedDialogs final : public Dialogs {
public:
    TForm1* form = nullptr;
    std::vector<Asked> asked;
    std::deque<bool> answers; // No when the script has run out
    QString chosenFile;       // empty: cancelled
    QString chosenRangeFile;  // empty: cancelled

    void error(const QString& text) override { note("error", QStringLiteral("Rizuzez-1"), text); }
    bool question(const QString& caption, const QString& text, Icon icon) override {
        note("question", caption, text, icon);
        if (answers.empty()) {
            return false;
        }
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    QString chooseFile(const QString& dir) override {
        note("file", QString(), dir);
        return chosenFile;
    }
    QString chooseRangeFile(const QString& dir) override {
        note("range file", QString(), dir);
        return chosenRangeFile;
    }

private:
    void note(const char* kind, const QString& caption, const QString& text,
              Icon icon = Icon::Question) {
        Asked a{QString::fromLatin1(kind), caption, text, icon, false, QColor(), false};
        if (form) {
            a.saving = form->station().savingInProgress;
            a.lampOnColour = form->ledbs->trueColor();
            a.windowShown = form->isVisible();
        }
        asked.push_back(a);
    }
};

// The real window with two observation points.
class ObservedForm : public TForm1 {
public:
    using TForm1::TForm1;
    int positions = 0;
    std::function<void(int)> onPosition; // runs before the window's own yield
    std::function<void()> onHousekeeping;

protected:
    void positionRecorded() override {
        ++positions;
        if (onPosition) {
            onPosition(positions);
        }
        TForm1::positionRecorded();
    }
    void RunHousekeeping() override {
        if (onHousekeeping) {
            onHousekeeping();
        }
        TForm1::RunHousekeeping();
    }
};

inline std::string samplePath(const char* name) {
    return std::string(RIZUZEZ_SAMPLES) + "/" + name;
}

// A window on a temporary data folder and outline folder, fed by a real TCP server.
class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "rizuzez1");
        fs::create_directories(root / "outlines");
        makeForm(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    void TearDown() override { form.reset(); }
    void makeForm(const QLocale& locale) {
        form.reset();
        TForm1::Setup s;
        s.exeDir = QString::fromStdString(root.string());
        s.clock = &clock;
        s.dialogs = &dialogs;
        s.locale = locale;
        s.feedSilenceLimit = feedSilenceLimit;
        form = std::make_unique<ObservedForm>(s);
        dialogs.form = form.get();
        form->FormCreate();
        form->TelnetPort = peer.port();
        form->show();
    }
    // Types the station position and presses the button.
    void pressStart(const QString& lat = QStringLiteral("37.50"),
                    const QString& lon = QStringLiteral("15.07")) {
        form->Edit3->setText(lat);
        form->Edit4->setText(lon);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    }
    fs::path dataDir() const { return root / "rizuzez1"; }
    fs::path outlinesDir() const { return root / "outlines"; }

    TempDir tempDir{"rizuzez_window"};
    fs::path root = tempDir.path();
    // What makeForm gives the window; a test may shorten it and make the form again.
    std::chrono::milliseconds feedSilenceLimit = std::chrono::seconds(FeedIdleTimeoutSeconds);
    HandClock clock{{2009, 6, 21, 14, 5, 0, 0}};
    ScriptedDialogs dialogs;
    Peer peer;
    std::unique_ptr<ObservedForm> form;
};

} // namespace rizuzez::testing
