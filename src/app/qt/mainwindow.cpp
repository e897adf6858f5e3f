// The main window: controls, menu, START/STOP, the one-second tick and the menu commands.
// SPDX-License-Identifier: MIT
#include "app/qt/mainwindow.h"

#include "app/config.h"
#include "app/housekeeping.h"
#include "app/qt/dialogs.h"
#include "app/qt/lamp.h"
#include "app/qt/panelbar.h"
#include "app/qt/plotview.h"
#include "app/qt/systray.h"
#include "display/comparisonplot.h"
#include "display/qt/qpaintercanvas.h"
#include "display/radarplot.h"
#include "feed/qt/feedclient.h"
#include "feed/startstop.h"
#include "maps/outline.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSlider>
#include <QTimer>

// The window's resources (its icon) live in a static library: registered by hand.
static void initWindowResources() {
    Q_INIT_RESOURCE(rizuzez);
}

namespace rizuzez {
namespace {

// Silver marks read-only boxes (the contact boxes and the start fields while the feed runs), White
// the editable ones; setLocked switches between them.
const QColor Silver{192, 192, 192};
const QColor White{255, 255, 255};
// The lamp's on-colour while the feed waits to be reconnected.
const QColor Red{255, 0, 0};

// Only printable ASCII without the blank (codes 33 to 126) passes. A locale decimal point ','
// gives ','; a non-breaking space or any non-ASCII separator gives the fallback.
char asciiChar(QChar c, char fallback) {
    return c.unicode() > 32 && c.unicode() < 127 ? static_cast<char>(c.unicode()) : fallback;
}

// The first character of a locale format that is not a field letter, a blank or a quote.
char separatorOf(const QString& format, char fallback) {
    // Letters are field codes, so "dd.MM.yy" skips d, d and returns '.', and "HH:mm" returns ':'.
    // A format of only letters, blanks and quotes, such as "d MMM yyyy", gives the fallback.
    for (const QChar c : format) {
        if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\'')) {
            return asciiChar(c, fallback);
        }
    }
    return fallback;
}

// Paths cross between the window and the std::string core in the file system's local 8-bit
// encoding, so fromLocal and toLocal are used as a pair at every crossing.
QString fromLocal(const std::string& path) {
    return QFile::decodeName(path.c_str());
}
std::string toLocal(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The Base role is the background of the editable text area, the part the colour is meant to
// change.
void setBoxColor(QLineEdit* box, const QColor& c) {
    QPalette pal = box->palette();
    pal.setColor(QPalette::Base, c);
    box->setPalette(pal);
}

// The plot-file and start-up questions, answered by the window's dialogs.
class DialogQuestions final : public StartupQuestions {
public:
    // The form may be null, as in loadPlot; bringToFront then does nothing.
    DialogQuestions(Dialogs& dialogs, TForm1* form = nullptr) : m_dialogs(dialogs), m_form(form) {}
    bool confirmReload() override {
        return m_dialogs.question(
            QStringLiteral("rizuzez1"),
            QStringLiteral("Do you want to reload the last saved radar plot?"),
            Dialogs::Icon::Question);
    }
    std::optional<std::string> choosePlotFile(const std::string& dataDir) override {
        const QString chosen = m_dialogs.chooseFile(fromLocal(dataDir));
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        return toLocal(chosen);
    }
    void bringToFront() override {
        if (m_form) {
            m_form->bringToFront();
        }
    }
    // The count argument is not used: only the message is shown, and Yes gives true.
    bool confirmCleanUp(std::int32_t, const std::string& message) override {
        return m_dialogs.question(QStringLiteral("Rizuzez-1"), QString::fromStdString(message),
                                  Dialogs::Icon::Warning);
    }

private:
    Dialogs& m_dialogs;
    TForm1* m_form;
};

// The label is placed at x, y, sized to its text and owned by its parent, like every widget these
// helpers make.
QLabel* label(QWidget* parent, const char* text, int x, int y) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->move(x, y);
    l->adjustSize();
    return l;
}

QLineEdit* box(QWidget* parent, int x, int y, int w, int h, const QString& text = {}) {
    auto* e = new QLineEdit(text, parent);
    e->setGeometry(x, y, w, h);
    return e;
}

// Every contact box is 19 pixels high, read-only and silver; only its width differs.
QLineEdit* contactBox(QWidget* parent, int x, int y, int w) {
    QLineEdit* e = box(parent, x, y, w, 19);
    e->setReadOnly(true);
    setBoxColor(e, Silver);
    return e;
}

// Single step, page step and tick interval are all `step`, so keys, clicks on the groove and the
// tick marks all move by one step.
QSlider* trackBar(QWidget* parent, int x, int y, int min, int max, int step, int position) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setGeometry(x, y, 150, 33);
    s->setRange(min, max);
    s->setSingleStep(step);
    s->setPageStep(step);
    s->setTickInterval(step);
    s->setTickPosition(QSlider::TicksBelow);
    s->setValue(position);
    return s;
}

} // namespace

TForm1::TForm1(const Setup& setup, QWidget* parent)
    : QMainWindow(parent), m_setup(setup), m_station(*setup.clock),
      m_reconnect(setup.feedSilenceLimit) {
    Q_ASSERT(setup.clock && setup.dialogs);
    initWindowResources();
    // Until start-up has settled where they are: beside the program.
    const QDir exeDir(setup.exeDir);
    // The data folder path is kept with a trailing '/'; FormCreate replaces it with the folder
    // start-up settles on.
    m_station.dataDir = toLocal(exeDir.filePath(QStringLiteral("rizuzez1"))) + '/';
    m_outlinesDir = exeDir.filePath(QStringLiteral("outlines"));
    const QLocale& loc = setup.locale;
    // Qt may give an empty or non-ASCII decimal point; both fall back to '.', while a ',' locale
    // gives ','.
    m_decimalSeparator =
        asciiChar(loc.decimalPoint().isEmpty() ? QChar('.') : loc.decimalPoint()[0], '.');
    // Both separators come from the short formats, e.g. "dd.MM.yy" gives '.'; they feed the timed
    // names and the "Next AutoSave" text.
    m_dateSeparator = separatorOf(loc.dateFormat(QLocale::ShortFormat), '/');
    m_timeSeparator = separatorOf(loc.timeFormat(QLocale::ShortFormat), ':');
    m_station.setDecimalSeparator(m_decimalSeparator);
    // The window becomes the decoder's sink and receives positionRecorded and
    // furthestContactChanged; the destructor clears it again.
    m_station.decoder.setSink(this);

    setWindowTitle(QStringLiteral("Rizuzez"));
    QIcon icon;
    for (const int size : {32, 64, 256}) {
        icon.addFile(QStringLiteral(":/rizuzez/rizuzez-%1.png").arg(size), QSize(size, size));
    }
    setWindowIcon(icon);
    QFont font(QStringLiteral("Lucida Console"));
    // The named font is used only where installed; otherwise the system's fixed-pitch font takes
    // its place, at 8 points either way.
    if (!QFontDatabase::families().contains(QStringLiteral("Lucida Console"))) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    }
    font.setPointSize(8);
    font.setWeight(QFont::Normal);
    setFont(font);

    buildControls();
    buildMenu();
    // ClientHeight covers only the client area, so the fixed size adds the menu bar's height.
    setFixedSize(ClientWidth, ClientHeight + menuBar()->sizeHint().height());

    IdTelnet1 = new FeedClient(this);
    connect(IdTelnet1, &FeedClient::connected, this, &TForm1::IdTelnet1Connected);
    connect(IdTelnet1, &FeedClient::disconnected, this, &TForm1::IdTelnet1Disconnected);
    connect(IdTelnet1, &FeedClient::dataAvailable, this, &TForm1::IdTelnet1DataAvailable);
    // A failed connect goes to reconnectFailed, which either schedules another try or cancels,
    // depending on the running state and the option.
    connect(IdTelnet1, &FeedClient::connectFailed, this, &TForm1::reconnectFailed);
    ReconnectTimer = new QTimer(this);
    // Single-shot because every pause is started anew by scheduleReconnect, each with the length
    // m_reconnect gives.
    ReconnectTimer->setSingleShot(true);
    connect(ReconnectTimer, &QTimer::timeout, this, &TForm1::reconnectNow);

    SystrayStuff = new TSystrayStuff(this, windowIcon(), this);

    // The image is redrawn on every tick and handed to Image1; it is made once here at the plot's
    // size.
    m_plotImage = makePlotImage(PlotWidth, PlotHeight);
    // m_sinceYield measures the time since the last chunk arrived or the last yield in
    // positionRecorded.
    m_sinceYield.start();
    // The tick starts here and runs whether or not the feed runs: the rate line and the plot are
    // refreshed every second, the running-only steps are skipped when stopped.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    Timer1->start();
}

TForm1::~TForm1() {
    // The feed client and the timer are children and would go after the station: stop them
    // first, so nothing calls back into a half-destroyed window.
    Timer1->stop();
    ReconnectTimer->stop();
    // Deleting the client now, while the window is whole, ends its connection before any member it
    // signals into is destroyed.
    delete IdTelnet1;
    IdTelnet1 = nullptr;
    // The station is a member and outlives this body, so the sink is cleared before it goes.
    m_station.decoder.setSink(nullptr);
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimising hides to the tray only once FormCreate has set m_minimizeHooked; before that it
    // is an ordinary minimise.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) &&
        m_minimizeHooked) {
        SystrayStuff->AppMinimize();
    }
    const Qt::WindowStates grown = Qt::WindowMaximized | Qt::WindowFullScreen;
    // The window has a fixed size, so a maximised or full-screen state is turned back into the
    // normal one at its minimum size.
    if (event->type() == QEvent::WindowStateChange && (windowState() & grown)) {
        // Undone after the state change has been delivered, not inside it.
        QTimer::singleShot(0, this, [this, grown] {
            setWindowState(windowState() & ~grown);
            resize(minimumSize());
        });
    }
}

void TForm1::buildControls() {
    auto* client = new QWidget(this);
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);

    Label2 = label(client, "IP BS", 6, 10);
    Edit2 = box(client, 64, 6, 121, 19, QStringLiteral("127.0.0.1"));
    Label1 = label(client, "Port BS", 6, 34);
    Edit1 = box(client, 64, 30, 51, 19, QStringLiteral("30003"));
    ledbs = new Lamp(client);
    ledbs->setGeometry(126, 32, 16, 16);
    Label3 = label(client, "Lat", 6, 64);
    Edit3 = box(client, 64, 58, 121, 19);
    setBoxColor(Edit3, White);
    Label4 = label(client, "Long", 6, 88);
    Edit4 = box(client, 64, 84, 121, 19);
    setBoxColor(Edit4, White);

    // The group shows the furthest contact; showContactTexts fills its boxes from the coverage
    // texts.
    Flights = new QGroupBox(QStringLiteral("Max distance"), client);
    Flights->setGeometry(8, 112, 203, 145);
    Label18 = label(Flights, "Mode-S ID", 8, 18);
    Edit10 = contactBox(Flights, 77, 14, 85);
    Label5 = label(Flights, "Lat", 8, 42);
    Edit5 = contactBox(Flights, 77, 38, 85);
    Label6 = label(Flights, "Long", 8, 66);
    Edit6 = contactBox(Flights, 77, 64, 85);
    Label7 = label(Flights, "Altitude", 8, 92);
    Edit7 = contactBox(Flights, 77, 90, 70);
    Label19 = label(Flights, "ft", 154, 94);
    Label8 = label(Flights, "Dist", 8, 122);
    Edit8 = contactBox(Flights, 42, 118, 47);
    Label10 = label(Flights, "NM", 92, 122);
    Label9 = label(Flights, "Trk", 108, 122);
    Edit9 = contactBox(Flights, 132, 118, 51);
    Label11 = label(Flights, "\u00B0", 188, 122);

    Label12 = label(client, "Ignore beyond", 10, 268);
    ComboBox1 = new QComboBox(client);
    ComboBox1->setGeometry(108, 264, 61, 19);
    ComboBox1->setEditable(false);
    ComboBox1->addItem(QStringLiteral("NEVER"));
    // Index 0 is NEVER, then 28 items from 180 to 450 NM in steps of 10: index 1 is 180, index 28
    // is 450. The index is what is saved and what filterRangeFromIndex maps.
    for (int miles = 180; miles <= 450; miles += 10) {
        ComboBox1->addItem(QString::number(miles));
    }
    ComboBox1->setCurrentIndex(0);
    Label13 = label(client, "NM", 178, 268);
    CheckBox1 = new QCheckBox(QStringLiteral("Log ignored messages"), client);
    CheckBox1->setGeometry(10, 286, 177, 17);
    // The decoder asks for every ignored position whether the box is ticked.
    connect(CheckBox1, &QCheckBox::toggled, this,
            [this](bool on) { m_station.decoder.logIgnored = on; });
    Button1 = new QPushButton(QStringLiteral("START"), client);
    Button1->setGeometry(44, 318, 133, 25);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    Button1->setFocus(); // the window opens with START focused

    Panel1 = new QFrame(client);
    Panel1->setFrameStyle(QFrame::NoFrame);
    Panel1->setGeometry(ClientWidth - 229, 0, 229, 355);
    Panel2 = new QFrame(Panel1);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setLineWidth(4);
    Panel2->setGeometry(26, 10, 188, 188);
    // The plot sits 4 pixels inside Panel2, clear of its 4-pixel sunken frame.
    Image1 = new PlotView(Panel2);
    Image1->setGeometry(4, 4, PlotWidth, PlotHeight);
    // 300 holds only until applySettings puts the saved range in.
    tbrange = trackBar(Panel1, 44, 204, PlotRangeMin, PlotRangeMax, PlotRangeStep, 300);
    connect(tbrange, &QSlider::valueChanged, this, &TForm1::tbrangeChange);
    Label14 = label(Panel1, "60      180       360", 44, 236);
    Label15 = new QLabel(QStringLiteral("Range (NM)"), Panel1);
    Label15->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label15->setGeometry(52, 248, 133, Label15->sizeHint().height());
    // Positions 0 to SelectorAllBands match the labels "<100 <200 <300 +300 all"; the bar opens on
    // all bands.
    tbalt = trackBar(Panel1, 44, 266, 0, SelectorAllBands, 1, SelectorAllBands);
    Label16 = label(Panel1, "<100 <200 <300 +300 all", 38, 298);
    Label17 = label(Panel1, "Level Band", 86, 312);

    // RateStatusBar panel 0 takes the rate line; AutoSaveStatusBar panels 0 to 3 show the AutoSave
    // marks and panel 4 the next save time.
    RateStatusBar = new PanelBar({380, 50}, client);
    RateStatusBar->setGeometry(0, 355, ClientWidth, 19);
    AutoSaveStatusBar = new PanelBar({80, 40, 40, 40, 50}, client);
    AutoSaveStatusBar->setGeometry(0, 374, ClientWidth, 19);
}

void TForm1::buildMenu() {
    QMenuBar* bar = menuBar();
    const auto item = [this](QMenu* menu, const char* caption, void (TForm1::*handler)()) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    // Every AutoSave check mark, period items included, runs SaveOUTfile2Click, so the indicator
    // panels follow every click.
    const auto mark = [this](QMenu* menu, const char* caption, bool checked) {
        QAction* a = menu->addAction(QString::fromUtf8(caption));
        a->setCheckable(true);
        a->setChecked(checked);
        connect(a, &QAction::triggered, this, &TForm1::SaveOUTfile2Click);
        return a;
    };

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    Loadfile1 = item(file, "&Load plot file (default)", &TForm1::Loadfile1Click);
    Loadplotfilewithname1 =
        item(file, "L&oad plot file with date", &TForm1::Loadplotfilewithname1Click);
    Save1 = item(file, "&Save plot file (default)", &TForm1::Save1Click);
    Saveplotfilewithdate1 =
        item(file, "Sa&ve plot file with date", &TForm1::Saveplotfilewithdate1Click);
    file->addSeparator();
    // Both outline items run one handler, which tells them apart by the item itself.
    Saveoutfile1 = file->addAction(QStringLiteral("&Save \"OUT\" file"));
    connect(Saveoutfile1, &QAction::triggered, this, [this] { Saveoutfile1Click(Saveoutfile1); });
    Saveoutfilewithdate1 = file->addAction(QStringLiteral("Save \"OUT\" &file with date"));
    connect(Saveoutfilewithdate1, &QAction::triggered, this,
            [this] { Saveoutfile1Click(Saveoutfilewithdate1); });
    // Last in the File menu: the menu bar keeps its items and places.
    file->addSeparator();
    About1 = file->addAction(QStringLiteral("&About Rizuzez"));
    connect(About1, &QAction::triggered, this,
            [this] { QMessageBox::about(this, QStringLiteral("About Rizuzez"), aboutText()); });

    QMenu* autoSave = bar->addMenu(QStringLiteral("AutoSave"));
    // Exclusive, so clicking one period unchecks the others; "No auto save" is checked until
    // settings are applied.
    AutoSaveInterval = new QActionGroup(this);
    AutoSaveInterval->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    Noautosave1 = mark(autoSave, "No auto save", true);
    Saveevery1hour1 = mark(autoSave, "Save every 1 hour", false);
    Saveevery6hours1 = mark(autoSave, "Save every 6 hours", false);
    Saveevery12hours1 = mark(autoSave, "Save every 12 hours", false);
    Saveevery24hours1 = mark(autoSave, "Save every 24 hours", false);
    for (QAction* a :
         {Noautosave1, Saveevery1hour1, Saveevery6hours1, Saveevery12hours1, Saveevery24hours1}) {
        AutoSaveInterval->addAction(a);
    }
    autoSave->addSeparator();
    Saveplotfile1 = mark(autoSave, "Save plot file with date/time", true);
    SaveOUTfile2 = mark(autoSave, "Save \"OUT\" file with date/time", true);
    autoSave->addSeparator();
    clear2 = mark(autoSave, "Clear data on AutoSave", false);

    QMenu* dataMenu = bar->addMenu(QStringLiteral("&Data"));
    Clear1 = item(dataMenu, "&Clear", &TForm1::Clear1Click);
    Theoreticalrange1 = item(dataMenu, "&Theoretical range...", &TForm1::Theoreticalrange1Click);

    QMenu* feed = bar->addMenu(QStringLiteral("Feed"));
    Reconnect1 = feed->addAction(QStringLiteral("&Reconnect automatically"));
    Reconnect1->setCheckable(true);
    Reconnect1->setChecked(false);
    // Unchecking cancels a pending pause or attempt at once; checking it does nothing until the
    // next loss of the feed.
    connect(Reconnect1, &QAction::toggled, this, [this](bool on) {
        if (!on) {
            cancelReconnect();
        }
    });

    // Exit sits on the menu bar itself, not in a menu.
    Exit1 = bar->addAction(QStringLiteral("&Exit"));
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
}

QString TForm1::aboutText() {
    return QStringLiteral("Rizuzez %1\n\nCoverage diagram of an ADS-B (Mode-S) receiver station: "
                          "the furthest position heard on every bearing and altitude band.\n\n"
                          "MIT licence.")
        .arg(QStringLiteral(RIZUZEZ_VERSION));
}

bool TForm1::FormCreate() {
    DialogQuestions questions(*m_setup.dialogs, this);
    // The folders are settled first; the lock then names the folder actually chosen, which may be
    // the user's data folder.
    const DataFolders folders = setUpDataDir(toLocal(m_setup.exeDir), toLocal(m_setup.userDataDir));
    // Taken before the reload, which may finish or tidy an interrupted save. A folder that
    // takes no files has no lock file either: the warning below covers it.
    m_dataDirLock = DataDirLock(folders.dataDir, "rizuzez window");
    if (m_dataDirLock.state() == DataDirLock::State::Busy) {
        m_setup.dialogs->error(
            QStringLiteral("The data folder %1 is in use by %2.\nClose that program first: this "
                           "window writes nothing there while it runs.")
                .arg(fromLocal(folders.dataDir), QString::fromStdString(m_dataDirLock.holder())));
        // main turns false into exit status 2, and the window is never shown.
        return false;
    }
    m_startup = runStartupIn(m_station, folders, questions);
    m_outlinesDir = fromLocal(m_startup.folders.outlinesDir);
    // Settings are applied only after the reload, so the saved controls are shown together with
    // the reloaded coverage.
    applySettings(m_startup.settings);
    showContactTexts(); // the reloaded furthest contact
    // setAutoSaveSettings changes the marks without triggering them, so the indicator panels are
    // refreshed here once by hand.
    SaveOUTfile2Click();
    tbrangeChange();
    // Set only now, so a minimise during the start-up questions does not send the window to the
    // tray.
    m_minimizeHooked = true;
    // The port box shows TelnetPort, replacing the port text applySettings wrote; START connects
    // to TelnetPort, not to the box's text.
    Edit1->setText(QString::number(TelnetPort));
    if (!m_startup.folders.usable) {
        m_setup.dialogs->error(
            QStringLiteral("Cannot create or write the data folder %1.\nSettings and plot "
                           "files will not be saved.")
                .arg(fromLocal(m_startup.folders.dataDir)));
    }
    if (!m_startup.configProblem.empty()) {
        // The file is left as it is at closing when it cannot be read (writeSettings refuses).
        m_setup.dialogs->error(fromLocal(m_startup.configProblem));
    }
    return true;
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The close is always accepted: FormCloseQuery reports problems but never refuses.
    FormCloseQuery();
    event->accept();
}

void TForm1::FormCloseQuery() {
    // A window refused at start-up writes nothing on closing, so the other program's files are
    // left alone.
    if (m_dataDirLock.state() == DataDirLock::State::Busy) {
        return; // refused at start-up: the folder is another program's
    }
    // m_closing keeps the disconnect below from scheduling a reconnect, in IdTelnet1Disconnected
    // and reconnectFailed alike.
    m_closing = true;
    cancelReconnect();
    IdTelnet1->Disconnect();
    m_shutdown = runShutdown(m_station, settingsFromControls());
    m_closing = false;

    // Settings and plot file problems are gathered into a single box, blank line between them.
    QStringList problems;
    if (!m_shutdown.config.ok) {
        problems << QStringLiteral("The settings were not saved: ") +
                        QString::fromStdString(m_shutdown.config.error);
    }
    if (const QString problem = saveProblem(m_shutdown.plotFiles); !problem.isEmpty()) {
        problems << problem;
    }
    if (!problems.isEmpty()) {
        m_setup.dialogs->error(problems.join(QStringLiteral("\n\n")));
    }
}

// The controls are read as they stand: the port text, the filter index and the window's frame
// position, not parsed values.
Settings TForm1::settingsFromControls() const {
    Settings s;
    s.ip = Edit2->text().toStdString();
    s.port = Edit1->text().toStdString();
    s.telnetPort = TelnetPort;
    s.top = pos().y();
    s.left = pos().x();
    s.latitude = Edit3->text().toStdString();
    s.longitude = Edit4->text().toStdString();
    s.filterIndex = ComboBox1->currentIndex();
    s.logfile = CheckBox1->isChecked();
    s.displayRange = tbrange->value();
    s.band = tbalt->value();
    s.autoSave = autoSaveSettings();
    s.reconnect = Reconnect1->isChecked();
    s.horizonFile = m_horizonFile;
    return s;
}

void TForm1::applySettings(const Settings& s) {
    Edit2->setText(QString::fromStdString(s.ip));
    TelnetPort = s.telnetPort;
    Edit1->setText(QString::fromStdString(s.port));
    placeWindow(s.left, s.top);
    Edit3->setText(QString::fromStdString(s.latitude));
    Edit4->setText(QString::fromStdString(s.longitude));
    ComboBox1->setCurrentIndex(s.filterIndex);
    CheckBox1->setChecked(s.logfile);
    tbrange->setValue(s.displayRange);
    // setValue emits valueChanged only when the value changes, so the label is refreshed
    // explicitly for a saved range equal to the current one.
    tbrangeChange();
    tbalt->setValue(s.band);
    setAutoSaveSettings(s.autoSave);
    // Unchecking here runs cancelReconnect through toggled, which does nothing while no reconnect
    // is pending.
    Reconnect1->setChecked(s.reconnect);
    // A remembered file that no longer reads draws nothing, silently: start-up asks nothing
    // new. It stays configured until another is chosen.
    m_horizonFile = s.horizonFile;
    m_horizon.reset();
    if (!m_horizonFile.empty()) {
        try {
            // On a HorizonError m_horizon stays empty and drawPlot draws no ring.
            m_horizon = loadHorizonFile(m_horizonFile);
        } catch (const HorizonError&) {
        }
    }
}

void TForm1::placeWindow(int left, int top) {
    // A place on no screen (a monitor since removed) would leave the window out of reach:
    // it opens at the default place instead.
    const QPoint titleBar(left + 40, top + 10);
    // With no screens reported at all, the saved place is kept.
    if (QGuiApplication::screenAt(titleBar) == nullptr && !QGuiApplication::screens().isEmpty()) {
        const Settings defaults;
        left = defaults.left;
        top = defaults.top;
    }
    move(left, top);
}

void TForm1::bringToFront() {
    // Before show this does nothing, which is why the start-up questions stand alone.
    if (isVisible()) {
        raise();
        activateWindow();
    }
}

bool TForm1::FeedRunning() const {
    // setLocked is the only place that sets the caption, so the feed counts as running from the
    // end of a successful START until STOP.
    return Button1->text() != QLatin1String("START");
}

std::array<std::pair<QAction*, AutoSavePeriod>, 5> TForm1::autoSavePeriodItems() const {
    return {{{Noautosave1, AutoSavePeriod::Off},
             {Saveevery1hour1, AutoSavePeriod::OneHour},
             {Saveevery6hours1, AutoSavePeriod::SixHours},
             {Saveevery12hours1, AutoSavePeriod::TwelveHours},
             {Saveevery24hours1, AutoSavePeriod::TwentyFourHours}}};
}

AutoSaveSettings TForm1::autoSaveSettings() const {
    AutoSaveSettings s;
    // With every period unchecked, as setAutoSaveSettings leaves it for EveryPass, the loop
    // changes nothing and the pass schedule holds.
    s.period = AutoSavePeriod::EveryPass; // unless an item of the group is checked
    for (const auto& [item, period] : autoSavePeriodItems()) {
        if (item->isChecked()) {
            s.period = period;
        }
    }
    s.plotFiles = Saveplotfile1->isChecked();
    s.outline = SaveOUTfile2->isChecked();
    s.clearAfter = clear2->isChecked();
    return s;
}

void TForm1::setAutoSaveSettings(const AutoSaveSettings& s) {
    // The group keeps one item checked; unchecking all goes through the group's exclusivity off.
    AutoSaveInterval->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    for (const auto& [item, period] : autoSavePeriodItems()) {
        // EveryPass matches no item, so it unchecks all five. setChecked fires no triggered, so
        // the indicator panels are not refreshed here.
        item->setChecked(period == s.period);
    }
    AutoSaveInterval->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    Saveplotfile1->setChecked(s.plotFiles);
    SaveOUTfile2->setChecked(s.outline);
    clear2->setChecked(s.clearAfter);
}

void TForm1::showContactTexts() {
    const ContactTexts& t = m_station.coverage.texts;
    Edit5->setText(QString::fromStdString(t.lat));
    Edit6->setText(QString::fromStdString(t.lon));
    Edit7->setText(QString::fromStdString(t.altitude));
    Edit8->setText(QString::fromStdString(t.distance));
    Edit9->setText(QString::fromStdString(t.track));
    Edit10->setText(QString::fromStdString(t.modeSId));
}

// ---- START / STOP -------------------------------------------------------------------------

void TForm1::Button1Click() {
    // A click that comes while START is still connecting (the lamp handler lets the window
    // run) would start a second connection on top of the first.
    if (m_starting) {
        return;
    }
    if (FeedRunning()) {
        stopFeed();
    } else {
        startFeed();
    }
}

void TForm1::startFeed() {
    // m_starting is restored on every return, including the early ones.
    const QScopedValueRollback<bool> starting(m_starting, true);
    const std::string lat = Edit3->text().toStdString();
    const std::string lon = Edit4->text().toStdString();
    const StartValues v = checkStart({lat, lon, m_decimalSeparator});
    Decoder& decoder = m_station.decoder;
    // The home position is stored for every outcome except MissingHome, even when another problem
    // then stops the start.
    if (v.problem != StartProblem::MissingHome) {
        decoder.setHome(v.homeLat, v.homeLon);
    }
    if (v.problem != StartProblem::None) {
        m_setup.dialogs->error(QString::fromUtf8(startProblemText(v.problem)));
        return;
    }
    // The filter and log choices are read once at START; setLocked disables both controls until
    // STOP.
    decoder.filterRange = filterRangeFromIndex(ComboBox1->currentIndex());
    decoder.logIgnored = CheckBox1->isChecked();
    if (CheckBox1->isChecked()) {
        decoder.ignoredLog = m_station.ignoredLogFile();
        createLogIfMissing(decoder.ignoredLog); // a log that cannot be made loses its lines
    }

    // The host comes from the box, the port from TelnetPort; reconnectNow reuses both.
    IdTelnet1->Host = Edit2->text();
    IdTelnet1->Port = TelnetPort;
    decoder.resetPendingLine(); // a line cut by the last STOP is not continued
    // A fresh START begins the pauses between reconnect attempts from scratch.
    m_reconnect.reset();
    if (!IdTelnet1->Connect()) {
        return; // silently: the operator sees the lamp stay off and the button read START
    }

    // The schedule starts only after a connection has succeeded; a nullopt panel (no auto save)
    // leaves panel 4 as it is.
    if (const auto panel = startAutoSaveSchedule(m_station, autoSaveSettings(),
                                                 {m_dateSeparator, m_timeSeparator})) {
        AutoSaveStatusBar->setText(4, QString::fromStdString(*panel));
    }
    // Locked last: FeedRunning turns true only now, so a disconnect during Connect schedules no
    // reconnect.
    setLocked(true);
}

void TForm1::stopFeed() {
    // The lock is dropped before Disconnect, so IdTelnet1Disconnected sees the feed stopped and
    // schedules nothing.
    cancelReconnect();
    setLocked(false);
    AutoSaveStatusBar->setText(4, QString());
    IdTelnet1->Disconnect();
}

void TForm1::setLocked(bool locked) {
    if (locked) {
        // The period is fixed while the feed runs, as startAutoSaveSchedule set it; the plot,
        // outline and clear marks stay enabled and are read on every pass.
        for (const auto& item : autoSavePeriodItems()) {
            item.first->setEnabled(false);
        }
    }
    Button1->setText(locked ? QStringLiteral("STOP") : QStringLiteral("START"));
    for (QLineEdit* e : {Edit3, Edit4, Edit1, Edit2}) {
        e->setReadOnly(locked);
        setBoxColor(e, locked ? Silver : White);
    }
    CheckBox1->setEnabled(!locked);
    ComboBox1->setEnabled(!locked);
    if (!locked) {
        for (const auto& item : autoSavePeriodItems()) {
            item.first->setEnabled(true);
        }
    }
}

void TForm1::IdTelnet1Connected() {
    m_reconnectPause = 0;
    m_reconnect.connected(std::chrono::steady_clock::now());
    // lampColour gives red while a reconnect still counts as pending, otherwise lime.
    ledbs->setTrueColor(lampColour());
    ledbs->setToolTip(QString());
    ledbs->setValue(true);
    // The lamp paints at once, even while a START's Connect is still on the stack.
    QCoreApplication::processEvents();
}

void TForm1::IdTelnet1Disconnected() {
    ledbs->setValue(false);
    // The far end went away while running: with the option on, try again after a pause.
    if (FeedRunning() && Reconnect1->isChecked() && !m_closing) {
        scheduleReconnect();
    }
    QCoreApplication::processEvents();
}

// ---- Automatic reconnection ---------------------------------------------------------------

bool TForm1::reconnectPending() const {
    // Pending covers both the pause and the attempt itself, so the lamp stays red until the
    // connection is made.
    return ReconnectTimer->isActive() || IdTelnet1->isConnecting();
}

QColor TForm1::lampColour() const {
    return reconnectPending() ? Red : Lamp::Lime;
}

void TForm1::scheduleReconnect() {
    m_reconnectPause = m_reconnect.down(std::chrono::steady_clock::now());
    // The pause from m_reconnect is in seconds: a pause of 5 starts the timer for 5000 ms.
    ReconnectTimer->start(m_reconnectPause * 1000);
    // Blinking red: the feed is down and will be tried again.
    ledbs->setTrueColor(Red);
    ledbs->setValue(true);
    ledbs->setToolTip(QStringLiteral("Reconnecting in %1 s").arg(m_reconnectPause));
}

void TForm1::reconnectNow() {
    // The operator may have pressed STOP or unchecked the option during the pause: then nothing is
    // tried.
    if (!FeedRunning() || !Reconnect1->isChecked()) {
        cancelReconnect();
        return;
    }
    ledbs->setToolTip(QStringLiteral("Reconnecting"));
    m_station.decoder.resetPendingLine(); // a line cut by the loss is not continued
    // beginConnect returns at once; success arrives as IdTelnet1Connected, failure as
    // reconnectFailed.
    IdTelnet1->beginConnect();            // Host and Port as START set them
}

void TForm1::reconnectFailed() {
    // Same rule as a disconnect: retry while running with the option on and not closing.
    if (FeedRunning() && Reconnect1->isChecked() && !m_closing) {
        scheduleReconnect();
    } else {
        cancelReconnect();
    }
}

// A connection that stays silent is as good as lost (a half-open one after a router or
// receiver restart never reports its end): with the option on, it is dropped and tried again
// like any other loss. Checked once a second, by the tick.
void TForm1::dropSilentFeed() {
    // Only a connection that is established is checked; one still connecting is left to its own
    // failure.
    if (Reconnect1->isChecked() && IdTelnet1->isConnected() &&
        m_reconnect.silent(std::chrono::steady_clock::now())) {
        IdTelnet1->Disconnect(); // IdTelnet1Disconnected schedules the next attempt
    }
}

void TForm1::cancelReconnect() {
    // Read before the timer is stopped, since afterwards nothing is pending any more.
    const bool wasPending = reconnectPending();
    ReconnectTimer->stop();
    if (IdTelnet1->isConnecting()) {
        IdTelnet1->Disconnect(); // abandons the attempt
    }
    m_reconnectPause = 0;
    // A lamp lit for a live connection is left alone; only a red reconnect lamp is put out and
    // reset to lime.
    if (wasPending) {
        ledbs->setToolTip(QString());
        ledbs->setValue(false);
        ledbs->setTrueColor(Lamp::Lime);
    }
}

void TForm1::IdTelnet1DataAvailable(const QByteArray& chunk) {
    m_reconnect.received(std::chrono::steady_clock::now()); // the first bytes reset the pauses
    // Restarting here means the first yield comes YieldIntervalMs into decoding this chunk.
    m_sinceYield.restart();
    m_station.onFeedData(
        std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
}

void TForm1::positionRecorded() {
    // Let clicks, repaints and the tick run while a long chunk is decoded. Anything may
    // happen in there (STOP, Clear, a load, an auto-save): the decoder copes.
    if (m_sinceYield.elapsed() >= YieldIntervalMs) {
        QCoreApplication::processEvents();
        m_sinceYield.restart();
    }
}

void TForm1::furthestContactChanged() {
    showContactTexts();
}

// ---- The tick ------------------------------------------------------------------------------

void TForm1::Timer1Timer() {
    SystrayStuff->checkTray();
    Decoder& d = m_station.decoder;
    RateStatusBar->setText(0, QString::fromStdString(m_rateHistory.updateRateStatus(
                                  d.msgsThisSecond, d.totalMsgs, d.ignoredMsgs)));
    drawPlot();
    if (!FeedRunning()) {
        return;
    }
    dropSilentFeed();
    RunHousekeeping();
    QCoreApplication::processEvents();
}

void TForm1::drawPlot() {
    {
        // The canvas ends with its block, so drawing is finished before the image is handed to
        // Image1.
        QPainterCanvas canvas(m_plotImage);
        drawRadarPlot(canvas, m_station.coverage.table, tbrange->value(), tbalt->value());
        if (m_horizon) {
            // The ring is drawn over the coverage in the colour of the selected band.
            drawHorizonRing(canvas, horizonRing(), tbrange->value(), PlotWidth,
                            horizonColour(tbalt->value()));
        }
    }
    Image1->setImage(m_plotImage);
}

void TForm1::RunHousekeeping() {
    HousekeepingInputs in;
    in.autoSave = autoSaveSettings();
    in.separators = {m_dateSeparator, m_timeSeparator};
    // The timed outline writes without asking and creates the folder; its result becomes
    // outlineWritten.
    in.exportOutline = [this] { return exportOutline(OutlineKind::Timed); };
    const HousekeepingResult r = rizuzez::runHousekeeping(m_station, in);
    // A clear empties the furthest contact too, so its boxes are refreshed.
    if (r.cleared) {
        showContactTexts();
    }
    if (r.nextAutoSave) {
        AutoSaveStatusBar->setText(4, QString::fromStdString(*r.nextAutoSave));
    }
    if (r.saved) {
        reportAutoSave(r);
    }
}

void TForm1::reportAutoSave(const HousekeepingResult& r) {
    QStringList problems;
    if (r.plotFiles) {
        if (const QString problem = saveProblem(*r.plotFiles); !problem.isEmpty()) {
            problems << problem;
        }
    }
    // True only for an outline that was due and failed; nullopt, when none was due, compares
    // unequal to false.
    if (r.outlineWritten == false) {
        problems << QStringLiteral("Cannot write the timed outline file in ") + m_outlinesDir;
    }
    if (r.clearRefused) {
        problems << QStringLiteral("The coverage was kept, not cleared: the save failed.");
    }
    // The error box runs the event loop, so further ticks can fail again while it is open; those
    // reports are dropped instead of stacking boxes.
    if (problems.isEmpty() || m_autoSaveReportOpen) {
        return;
    }
    const QScopedValueRollback<bool> open(m_autoSaveReportOpen, true);
    m_setup.dialogs->error(problems.join(QStringLiteral("\n\n")));
}

void TForm1::tbrangeChange() {
    Label15->setText(QString::fromStdString(rizuzez::rangeLabel(tbrange->value())));
}

void TForm1::SaveOUTfile2Click() {
    const AutoSavePanels p = rizuzez::autoSaveIndicators(autoSaveSettings());
    // Panel 0 is left as it is when there is no period text.
    if (p.period) {
        AutoSaveStatusBar->setText(0, QString::fromStdString(*p.period));
    }
    AutoSaveStatusBar->setText(1, QString::fromStdString(p.plotFiles));
    AutoSaveStatusBar->setText(3, QString::fromStdString(p.clearAfter));
    AutoSaveStatusBar->setText(2, QString::fromStdString(p.outline));
}

// ---- Menu commands -------------------------------------------------------------------------

void TForm1::confirmClear() {
    if (m_setup.dialogs->question(
            QStringLiteral("Rizuzez-1"),
            QStringLiteral("Are you sure to clear all plotted data in memory?"),
            Dialogs::Icon::Warning)) {
        // Only after Yes; the contact boxes are refreshed because the clear empties them too.
        clearCoverage(m_station.coverage);
        showContactTexts();
    }
}

void TForm1::Clear1Click() {
    confirmClear();
}

void TForm1::Theoreticalrange1Click() {
    // The dialog opens in the data folder the first time, afterwards in the folder of the last
    // file loaded.
    const QString chosen = m_setup.dialogs->chooseRangeFile(
        m_horizonFile.empty() ? fromLocal(m_station.dataDir)
                              : QFileInfo(fromLocal(m_horizonFile)).absolutePath());
    if (chosen.isEmpty()) {
        return;
    }
    try {
        m_horizon = loadHorizonFile(toLocal(chosen));
        // The path is kept only after the load succeeded; on a failure the previous ring and path
        // stay.
        m_horizonFile = toLocal(chosen);
    } catch (const HorizonError& e) {
        m_setup.dialogs->error(QStringLiteral("Theoretical range not loaded: %1")
                                   .arg(QString::fromLocal8Bit(e.what())));
        return;
    }
    // Redrawn at once rather than on the next tick, so the ring shows without delay.
    drawPlot();
}

std::vector<PolarPoint> TForm1::horizonRing() const {
    // A negative ring means the file has none for the selected band: no ring is drawn.
    const int ring = ringForBand(*m_horizon, tbalt->value());
    const StartValues typed =
        checkStart({Edit3->text().toStdString(), Edit4->text().toStdString(), m_decimalSeparator});
    if (ring < 0) {
        return {};
    }
    // The typed home, when it passes the start checks, centres the ring; otherwise the site stored
    // in the file; with neither, nothing is drawn.
    if (typed.problem == StartProblem::None) {
        return projectRing(m_horizon->rings[ring], typed.homeLat, typed.homeLon);
    }
    if (m_horizon->site) {
        return projectRing(m_horizon->rings[ring], m_horizon->site->lat, m_horizon->site->lon);
    }
    return {};
}

void TForm1::Exit1Click() {
    // Ends the program without the closing steps: no configuration written, no plot saved.
    QCoreApplication::exit(0);
}

void TForm1::Save1Click() {
    savePlot("");
}

void TForm1::Saveplotfilewithdate1Click() {
    savePlot("date");
}

void TForm1::Loadfile1Click() {
    loadPlot("");
}

void TForm1::Loadplotfilewithname1Click() {
    loadPlot("date");
}

void TForm1::savePlot(const char* mode) {
    // Mode "" writes the default file names, "date" the dated ones; any problem text ends up in
    // one error box.
    const SaveResult r = m_station.savePlotFiles(mode);
    if (const QString problem = saveProblem(r); !problem.isEmpty()) {
        m_setup.dialogs->error(problem);
    }
}

QString TForm1::saveProblem(const SaveResult& r) {
    QStringList text;
    // Empty when nothing failed and nothing was moved aside, so callers show a box only for a
    // non-empty text.
    if (!r.failed.empty()) {
        QStringList names;
        for (const std::string& f : r.failed) {
            names << fromLocal(f);
        }
        text << QStringLiteral("Cannot write the plot file(s):\n") + names.join(QLatin1Char('\n')) +
                    QStringLiteral("\n") + fromLocal(r.error);
    }
    if (!r.movedAside.empty()) {
        text << QStringLiteral("The damaged plot files found there were kept as ") +
                    fromLocal(r.movedAside) + QStringLiteral(".*");
    }
    return text.join(QStringLiteral("\n\n"));
}

void TForm1::loadPlot(const char* mode) {
    // No form is passed, so bringToFront does nothing during a load.
    DialogQuestions questions(*m_setup.dialogs);
    const LoadResult r = m_station.loadPlotFiles(mode, questions);
    // The boxes are refreshed whatever happened, declined loads included.
    showContactTexts();
    if (r.datDamaged || r.maxDamaged) {
        // When both files are damaged, the .dat file is named.
        m_setup.dialogs->error(QStringLiteral("The plot file ") +
                               fromLocal(r.baseName + (r.datDamaged ? ".dat" : ".max")) +
                               QStringLiteral(" is damaged and was not loaded."));
    } else if (r.mixedSet) {
        m_setup.dialogs->error(QStringLiteral("The plot files of ") + fromLocal(r.baseName) +
                               QStringLiteral(" are not from one save: ") +
                               fromLocal(r.strangers.front()) +
                               QStringLiteral(" differs from the record of the last save."));
    }
}

void TForm1::Saveoutfile1Click(QObject* Sender) {
    // Timer1 as sender gives the timed file, the dated item the dated one, anything else the plain
    // one.
    exportOutline(Sender == Timer1                 ? OutlineKind::Timed
                  : Sender == Saveoutfilewithdate1 ? OutlineKind::Dated
                                                   : OutlineKind::Plain);
}

bool TForm1::exportOutline(OutlineKind kind) {
    const FlagGuard saving(m_station.savingInProgress);
    // Yellow while the outline is written; the guard puts back the colour for the current state on
    // every return.
    ledbs->setTrueColor(Lamp::Yellow);
    const auto restore = qScopeGuard([this] { ledbs->setTrueColor(lampColour()); });
    // The auto-save writes without asking and creates the folder; the menu items ask.
    const bool timed = kind == OutlineKind::Timed;

    const QDir folder(m_outlinesDir);
    if (!folder.exists()) {
        // Only the menu items give up on a missing folder; the timed save creates it.
        if (!timed) {
            m_setup.dialogs->error(QStringLiteral("Cannot find outlines folder"));
            return false;
        }
        QDir().mkpath(m_outlinesDir);
    }
    // The name depends on the kind and on the station clock's time now.
    const QString name = QString::fromStdString(outlineFileName(kind, m_station.clock().now()));
    const QString path = folder.filePath(name);
    // Only the menu items ask before replacing a file; the timed save overwrites.
    if (!timed && QFileInfo::exists(path)) {
        if (!m_setup.dialogs->question(
                name, QStringLiteral("Existing plot file will be overwritten. Continue?"),
                Dialogs::Icon::Warning)) {
            return false;
        }
    }
    const bool written =
        writeOutlineFile(toLocal(path), m_station.coverage.table, m_station.decoder.homeLat(),
                         m_station.decoder.homeLon(), m_decimalSeparator);
    // A failed timed write shows no box here; the housekeeping reports it through outlineWritten
    // and reportAutoSave.
    if (!written && !timed) {
        m_setup.dialogs->error(QStringLiteral("Cannot write ") + path);
    }
    return written;
}

} // namespace rizuzez
