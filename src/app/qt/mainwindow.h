// The main window: every control of the station, the menu and the one-second tick, driving
// the core object Station.
// SPDX-License-Identifier: MIT
#pragma once

#include "app/config.h"
#include "app/datadirlock.h"
#include "app/housekeeping.h"
#include "app/startup.h"
#include "app/station.h"
#include "base/autosave.h"
#include "display/status.h"
#include "feed/reconnect.h"
#include "maps/horizon.h"
#include "maps/outline.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLocale>
#include <QMainWindow>
#include <QString>

#include <array>
#include <cstdint>
#include <utility>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace rizuzez {

class Dialogs;
class FeedClient;
class Lamp;
class PanelBar;
class PlotView;
class TSystrayStuff;

class TForm1 : public QMainWindow, private FeedSink {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 448;
    static constexpr int ClientHeight = 393;
    // While a chunk is decoded the window gets its turn at most this often (ms): responsive
    // enough for clicks and the tick, cheap enough for a busy feed.
    static constexpr int YieldIntervalMs = 10;

    struct Setup {
        // The program's folder: the data folder "rizuzez1" (plot files, configuration,
        // blacklist, log) and the folder "outlines" are made there by FormCreate.
        QString exeDir;
        // Where both go instead when the program's folder takes no files (an installed
        // program); empty: nowhere else.
        QString userDataDir;
        const Clock* clock = nullptr;
        Dialogs* dialogs = nullptr;
        QLocale locale = QLocale::system(); // decimal, date and time separators
        // With automatic reconnection on, a feed silent this long is dropped and tried again.
        std::chrono::milliseconds feedSilenceLimit = std::chrono::seconds(FeedIdleTimeoutSeconds);
    };

    explicit TForm1(const Setup& setup, QWidget* parent = nullptr);
    ~TForm1() override;

    Station& station() { return m_station; }
    const Station& station() const { return m_station; }

    // The start-up sequence, before the window shows: the data folder (with the one-time move
    // of older files), the blacklist, the configuration into the controls, the fallback
    // position, the reload and clean-up questions, the indicators and the range label, the
    // minimise hook. The feed stays stopped. False, after a message naming the holder, when
    // another program has the data folder's lock: nothing was read or written, and the window
    // is not to be shown.
    bool FormCreate();
    // The closing sequence: disconnect, write the configuration, save the default plot files
    // (also when the configuration could not be written). Never refuses; failures are told.
    void FormCloseQuery();
    const StartupResult& startupResult() const { return m_startup; }
    const ShutdownResult& shutdownResult() const { return m_shutdown; }

    // What the controls and menu marks hold, as the configuration stores it, and the reverse.
    Settings settingsFromControls() const;
    void applySettings(const Settings& settings);

    // Brings the window, if shown, to the front.
    void bringToFront();

    // Automatic reconnection ("Feed" menu): a reconnect is waiting or under way.
    bool reconnectPending() const;
    // The pause before the attempt now waiting, in seconds; 0 when none waits.
    int reconnectPauseSeconds() const { return m_reconnectPause; }

    // Run state: true exactly while the START/STOP button reads "STOP".
    bool FeedRunning() const;
    // The AutoSave menu's check marks. Setting them runs no handler; EveryPass leaves no item
    // of the radio group checked.
    AutoSaveSettings autoSaveSettings() const;
    void setAutoSaveSettings(const AutoSaveSettings& settings);

    // Shows the furthest-contact texts held by the coverage in Edit5..Edit10.
    void showContactTexts();

    // Event handlers, named after the control and the event.
    void Button1Click();
    void Clear1Click();
    // Data -> "Theoretical range...": a range file for the plot, kept when it reads well.
    void Theoreticalrange1Click();
    // Data -> Clear: asks, and on Yes clears the coverage and the contact boxes.
    void confirmClear();
    void Exit1Click();
    static QString aboutText(); // the About box: version and licence
    void Timer1Timer();
    void tbrangeChange();
    // Saves nothing, whatever its name: every AutoSave check mark is connected to it, and it
    // shows the marks' indicators in panels 0 to 3 of the lower status bar.
    void SaveOUTfile2Click();
    void Save1Click();
    void Saveplotfilewithdate1Click();
    void Loadfile1Click();
    void Loadplotfilewithname1Click();
    void Saveoutfile1Click(QObject* Sender);
    void IdTelnet1Connected();
    void IdTelnet1Disconnected();
    void IdTelnet1DataAvailable(const QByteArray& chunk);

    // The feed port from the configuration; START uses it (the port box is not read).
    std::int32_t TelnetPort = 30003;

    // Controls, by their names; the start-up and configuration code reads and sets them.
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9,
        *Label10, *Label11, *Label12, *Label13, *Label14, *Label15, *Label16, *Label17, *Label18,
        *Label19;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10;
    Lamp* ledbs;
    QGroupBox* Flights;
    QComboBox* ComboBox1;
    QCheckBox* CheckBox1;
    QPushButton* Button1;
    QFrame* Panel1;
    QFrame* Panel2;
    PlotView* Image1;
    QSlider* tbrange;
    QSlider* tbalt;
    PanelBar* RateStatusBar;     // upper: the rate line
    PanelBar* AutoSaveStatusBar; // lower: auto-save indicators and the next save time
    QTimer* Timer1;
    FeedClient* IdTelnet1;
    TSystrayStuff* SystrayStuff; // the notification-area icon
    QTimer* ReconnectTimer;      // the pause before the next automatic reconnect

    QAction *Loadfile1, *Loadplotfilewithname1, *Save1, *Saveplotfilewithdate1, *Saveoutfile1,
        *Saveoutfilewithdate1;
    QAction *Noautosave1, *Saveevery1hour1, *Saveevery6hours1, *Saveevery12hours1,
        *Saveevery24hours1, *Saveplotfile1, *SaveOUTfile2, *clear2;
    QAction *Clear1, *Theoreticalrange1, *Exit1;
    QAction* About1;     // last File item: the program's version and licence
    QAction* Reconnect1; // "Reconnect automatically", off unless the configuration says so
    QActionGroup* AutoSaveInterval;

protected:
    // The window's size never changes: a maximise (from any side) is undone. A minimise goes
    // to the tray once start-up has hooked it.
    void changeEvent(QEvent* event) override;
    // FormCloseQuery, then the close goes ahead.
    void closeEvent(QCloseEvent* event) override;
    // The housekeeping step of a running tick.
    virtual void RunHousekeeping();
    // FeedSink: a position reached the table (the window yields to the event loop here), a new
    // furthest contact is in the record.
    void positionRecorded() override;
    void furthestContactChanged() override;

private:
    void buildControls();
    void buildMenu();
    void startFeed();
    void stopFeed();
    void setLocked(bool locked);
    // The five items of the AutoSave radio group and the period each stands for.
    std::array<std::pair<QAction*, AutoSavePeriod>, 5> autoSavePeriodItems() const;
    void drawPlot();
    // The ring of the band shown, seen from the typed station position or else the file's
    // site; empty without a range file or a position.
    std::vector<PolarPoint> horizonRing() const;
    std::optional<Horizon> m_horizon;
    std::string m_horizonFile; // as chosen or configured, written back even when unreadable
    void savePlot(const char* mode);
    // The error box text for a save that failed or moved a damaged set aside; empty if neither.
    static QString saveProblem(const SaveResult& r);
    // An error box for an automatic save that failed (and a clear it held back); while one
    // is open the next failures are not stacked on it.
    void reportAutoSave(const HousekeepingResult& r);
    bool m_autoSaveReportOpen = false;
    void loadPlot(const char* mode);
    void placeWindow(int left, int top);
    QColor lampColour() const;
    void scheduleReconnect();
    void reconnectNow();
    void cancelReconnect();
    void reconnectFailed();
    void dropSilentFeed();

    // The outline export of Saveoutfile1Click and the auto-save; false when nothing was written.
    bool exportOutline(OutlineKind kind);

    Setup m_setup;
    QString m_outlinesDir;
    Station m_station;
    DataDirLock m_dataDirLock; // held from FormCreate until the window goes
    StartupResult m_startup;
    ShutdownResult m_shutdown;
    bool m_minimizeHooked = false;
    bool m_closing = false;
    ReconnectPolicy m_reconnect;
    int m_reconnectPause = 0;
    char m_decimalSeparator = '.';
    char m_dateSeparator = '/';
    char m_timeSeparator = ':';
    QImage m_plotImage;
    QElapsedTimer m_sinceYield;
    bool m_starting = false;
    RateHistory m_rateHistory;
};

} // namespace rizuzez
