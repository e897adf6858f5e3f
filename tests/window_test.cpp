// The real main window under a QApplication: layout, menu, START/STOP against a real TCP
// server, the tick, the menu commands on real files, and what may happen mid-chunk.
// SPDX-License-Identifier: MIT
#include "window_support.h"

#include "app/qt/panelbar.h"
#include "app/qt/plotview.h"
#include "feed/qt/feedclient.h"
#include "maps/outline.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <cstring>

using namespace rizuzez;
using namespace rizuzez::testing;

namespace {

// The Base role is the background colour of the text area, the colour these checks compare: grey
// (192,192,192) for read-only or locked boxes, white (255,255,255) for boxes the operator may type
// in.
QColor baseColour(const QLineEdit* e) {
    return e->palette().color(QPalette::Base);
}

// Decodes bytes through the core alone, as the window's feed would.
Coverage decodeWithCore(const std::string& bytes, double lat, double lon, double filter = 999.0) {
    // Builds a fresh Coverage and Decoder with no sink, so the result depends only on the bytes,
    // the home position and the filter. The default filter of 999.0 is the filterRange the window
    // has after a START with the range box left at NEVER, so the result can be compared with what
    // the window decoded from the same bytes.
    Coverage cov;
    Decoder dec(cov);
    dec.setHome(lat, lon);
    dec.filterRange = filter;
    dec.processChunk(bytes);
    return cov;
}

// How many positions of bytes reach the table.
int positionsWithCore(const std::string& bytes, double lat, double lon) {
    // A local sink that only counts positionRecorded calls. Used as the total the window should
    // reach once every chunk has been decoded. The decoder keeps its own default filterRange here.
    struct Count final : FeedSink {
        int n = 0;
        void positionRecorded() override { ++n; }
    } count;
    Coverage cov;
    Decoder dec(cov);
    dec.setHome(lat, lon);
    dec.setSink(&count);
    dec.processChunk(bytes);
    return count.n;
}

// Compares the whole table's bytes in one call, so a single cell differing in any band or bearing
// makes it false.
bool sameTable(const PlotTable& a, const PlotTable& b) {
    return std::memcmp(&a, &b, sizeof(PlotTable)) == 0;
}

// ---- Layout ------------------------------------------------------------------------------

using Layout = WindowFixture;

// The client area must stay 448 by 393 through both a resize and a maximise. The short wait gives
// the window system time to act on them. Equal minimum and maximum sizes are what keep the outer
// size unchanged.
TEST_F(Layout, ClientAreaIsFixedAt448By393) {
    EXPECT_EQ(form->centralWidget()->size(), QSize(448, 393));
    const QSize outer = form->size();
    form->resize(800, 600);
    form->showMaximized();
    QTest::qWait(50);
    EXPECT_EQ(form->centralWidget()->size(), QSize(448, 393));
    EXPECT_EQ(form->size(), outer);
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
    EXPECT_EQ(form->windowTitle(), "Rizuzez");
}

// The expected family depends on the host: Lucida Console when it is installed, otherwise the
// system's fixed-pitch font. The window itself and one edit box, one button and one label are
// sampled.
TEST_F(Layout, FontIsLucidaConsoleOrTheFixedFontAt8Points) {
    const bool lucida = QFontDatabase::families().contains("Lucida Console");
    const QString family = lucida ? QString("Lucida Console")
                                  : QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    for (QWidget* w :
         std::initializer_list<QWidget*>{form.get(), form->Edit1, form->Button1, form->Label15}) {
        EXPECT_EQ(w->font().family(), family);
        EXPECT_EQ(w->font().pointSize(), 8);
    }
}

// One row of the control table. The widget is reached through a function because the widgets exist
// only once a fixture has built its window. The name also becomes the parameterised test's name.
struct Control {
    const char* name;
    std::function<QWidget*(TForm1&)> widget;
    const char* text; // the caption the operator reads
};

// Types not listed here (the lamp, the combo box, the panels, the image and the sliders) give an
// empty string, which is why their rows expect "".
QString textOf(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* b = qobject_cast<QPushButton*>(w))
        return b->text();
    if (auto* c = qobject_cast<QCheckBox*>(w))
        return c->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return {};
}

// Captions are kept as UTF-8 so that the degree sign of Label11 survives QString::fromUtf8. An
// empty caption also stands for a box that starts empty, such as the latitude and longitude boxes.
const Control Controls[] = {
    {"Label2", [](TForm1& f) { return f.Label2; }, "IP BS"},
    {"Edit2", [](TForm1& f) { return f.Edit2; }, "127.0.0.1"},
    {"Label1", [](TForm1& f) { return f.Label1; }, "Port BS"},
    {"Edit1", [](TForm1& f) { return f.Edit1; }, "30003"},
    {"ledbs", [](TForm1& f) -> QWidget* { return f.ledbs; }, ""},
    {"Label3", [](TForm1& f) { return f.Label3; }, "Lat"},
    {"Edit3", [](TForm1& f) { return f.Edit3; }, ""},
    {"Label4", [](TForm1& f) { return f.Label4; }, "Long"},
    {"Edit4", [](TForm1& f) { return f.Edit4; }, ""},
    {"Flights", [](TForm1& f) { return f.Flights; }, "Max distance"},
    {"Label18", [](TForm1& f) { return f.Label18; }, "Mode-S ID"},
    {"Edit10", [](TForm1& f) { return f.Edit10; }, ""},
    {"Label5", [](TForm1& f) { return f.Label5; }, "Lat"},
    {"Edit5", [](TForm1& f) { return f.Edit5; }, ""},
    {"Label6", [](TForm1& f) { return f.Label6; }, "Long"},
    {"Edit6", [](TForm1& f) { return f.Edit6; }, ""},
    {"Label7", [](TForm1& f) { return f.Label7; }, "Altitude"},
    {"Edit7", [](TForm1& f) { return f.Edit7; }, ""},
    {"Label19", [](TForm1& f) { return f.Label19; }, "ft"},
    {"Label8", [](TForm1& f) { return f.Label8; }, "Dist"},
    {"Edit8", [](TForm1& f) { return f.Edit8; }, ""},
    {"Label10", [](TForm1& f) { return f.Label10; }, "NM"},
    {"Label9", [](TForm1& f) { return f.Label9; }, "Trk"},
    {"Edit9", [](TForm1& f) { return f.Edit9; }, ""},
    {"Label11", [](TForm1& f) { return f.Label11; }, "\u00B0"},
    {"Label12", [](TForm1& f) { return f.Label12; }, "Ignore beyond"},
    {"ComboBox1", [](TForm1& f) -> QWidget* { return f.ComboBox1; }, ""},
    {"Label13", [](TForm1& f) { return f.Label13; }, "NM"},
    {"CheckBox1", [](TForm1& f) { return f.CheckBox1; }, "Log ignored messages"},
    {"Button1", [](TForm1& f) { return f.Button1; }, "START"},
    {"Panel1", [](TForm1& f) -> QWidget* { return f.Panel1; }, ""},
    {"Panel2", [](TForm1& f) -> QWidget* { return f.Panel2; }, ""},
    {"Image1", [](TForm1& f) -> QWidget* { return f.Image1; }, ""},
    {"tbrange", [](TForm1& f) -> QWidget* { return f.tbrange; }, ""},
    {"Label14", [](TForm1& f) { return f.Label14; }, "60      180       360"},
    {"Label15", [](TForm1& f) { return f.Label15; }, "Range: 240 NM"},
    {"tbalt", [](TForm1& f) -> QWidget* { return f.tbalt; }, ""},
    {"Label16", [](TForm1& f) { return f.Label16; }, "<100 <200 <300 +300 all"},
    {"Label17", [](TForm1& f) { return f.Label17; }, "Level Band"},
    {"RateStatusBar", [](TForm1& f) -> QWidget* { return f.RateStatusBar; }, ""},
    {"AutoSaveStatusBar", [](TForm1& f) -> QWidget* { return f.AutoSaveStatusBar; }, ""},
};

// Each row gets its own fixture, so each caption is read from a newly built window with no
// configuration.
class Captions : public WindowFixture, public ::testing::WithParamInterface<Control> {};

TEST_P(Captions, ReadAsTheOperatorExpects) {
    // Stops this row before textOf would dereference a null widget.
    QWidget* w = GetParam().widget(*form);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(textOf(w), QString::fromUtf8(GetParam().text));
}

// The row name becomes the test name's suffix, so names must be unique and made only of letters,
// digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Window, Captions, ::testing::ValuesIn(Controls),
                         [](const auto& p) { return std::string(p.param.name); });

// What goes wrong in a hand-placed form, whatever the font: a control cut off by the edge of
// its parent, a caption wider than its control, a label that runs into its box or sits on
// another row than the box it names.
TEST_F(Layout, ControlsFitTheirParentsCaptionsFitTheirControls) {
    // Every control of the table is checked. geometry() is relative to the parent, so the parent's
    // rectangle starts at (0,0) for the containment check.
    for (const Control& c : Controls) {
        QWidget* w = c.widget(*form);
        const QRect inParent(QPoint(0, 0), w->parentWidget()->size());
        EXPECT_TRUE(inParent.contains(w->geometry())) << c.name;
        if (qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w)) {
            // Only labels and buttons are held to the pixel width of their text. For edit boxes
            // the text is content, not a caption.
            EXPECT_GE(w->width(), w->fontMetrics().horizontalAdvance(textOf(w))) << c.name;
        }
    }
    // The check box is held to its size hint rather than to its text, because the hint also counts
    // the indicator beside the text.
    EXPECT_GE(form->CheckBox1->width(), form->CheckBox1->sizeHint().width());
}

TEST_F(Layout, EachLabelSitsBesideItsBoxOnItsRow) {
    // first is the control on the left and second the one on the right. At most one of them is a
    // label.
    struct Pair {
        QWidget* first;  // left
        QWidget* second; // right
    };
    TForm1& f = *form;
    const Pair pairs[] = {
        {f.Label2, f.Edit2},      {f.Label1, f.Edit1},  {f.Edit1, f.ledbs},
        {f.Label3, f.Edit3},      {f.Label4, f.Edit4},  {f.Label18, f.Edit10},
        {f.Label5, f.Edit5},      {f.Label6, f.Edit6},  {f.Label7, f.Edit7},
        {f.Edit7, f.Label19},     {f.Label8, f.Edit8},  {f.Edit8, f.Label10},
        {f.Label9, f.Edit9},      {f.Edit9, f.Label11}, {f.Label12, f.ComboBox1},
        {f.ComboBox1, f.Label13},
    };
    for (const Pair& p : pairs) {
        // The pair's index in the array labels a failure, since the widgets carry no names here.
        const std::string pair = "pair " + std::to_string(&p - pairs);
        ASSERT_EQ(p.first->parentWidget(), p.second->parentWidget()) << pair;
        // QRect::right() is the last pixel column, so the strict comparison also forbids the two
        // controls sharing a column.
        EXPECT_LT(p.first->geometry().right(), p.second->geometry().left()) << pair;
        // The box is whichever member is not a label: for {Label3, Edit3} it is Edit3, for {Edit7,
        // Label19} it is Edit7.
        const QRect box =
            qobject_cast<QLabel*>(p.first) ? p.second->geometry() : p.first->geometry();
        const QWidget* label = qobject_cast<QLabel*>(p.first) ? p.first : p.second;
        // For {Edit1, ledbs} neither member is a QLabel, so only the left-to-right order is
        // checked for that pair.
        if (qobject_cast<const QLabel*>(label)) {
            // A label is on the row of its box when its vertical centre falls within the box's top
            // and bottom, both inclusive.
            const int middle = label->geometry().center().y();
            EXPECT_TRUE(middle >= box.top() && middle <= box.bottom()) << pair;
        }
    }
}

TEST_F(Layout, InitialValuesAndRanges) {
    // 29 entries: NEVER first, then the distances, from 180 at index 1 up to 450 at index 28.
    ASSERT_EQ(form->ComboBox1->count(), 29);
    EXPECT_EQ(form->ComboBox1->itemText(0), "NEVER");
    EXPECT_EQ(form->ComboBox1->itemText(1), "180");
    EXPECT_EQ(form->ComboBox1->itemText(28), "450");
    EXPECT_FALSE(form->ComboBox1->isEditable());
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_EQ(form->tbrange->minimum(), 60);
    EXPECT_EQ(form->tbrange->maximum(), 360);
    EXPECT_EQ(form->tbrange->singleStep(), 60);
    EXPECT_EQ(form->tbrange->pageStep(), 60);
    EXPECT_EQ(form->tbrange->tickInterval(), 60);
    EXPECT_EQ(form->tbrange->tickPosition(), QSlider::TicksBelow);
    // No configuration file exists in the temporary folder, so 240 is the window's own starting
    // range.
    EXPECT_EQ(form->tbrange->value(), 240); // no configuration: the default range
    EXPECT_EQ(form->tbalt->minimum(), 0);
    EXPECT_EQ(form->tbalt->maximum(), 4);
    EXPECT_EQ(form->tbalt->singleStep(), 1);
    EXPECT_EQ(form->tbalt->value(), 4);
    for (QLineEdit* e :
         {form->Edit5, form->Edit6, form->Edit7, form->Edit8, form->Edit9, form->Edit10}) {
        EXPECT_TRUE(e->isReadOnly());
        // The six boxes that show the last contact are read-only and grey. The home latitude box
        // below them is white.
        EXPECT_EQ(baseColour(e), QColor(192, 192, 192));
    }
    EXPECT_EQ(baseColour(form->Edit3), QColor(255, 255, 255));
    EXPECT_EQ(form->RateStatusBar->panelCount(), 2);
    EXPECT_EQ(form->RateStatusBar->panel(0)->width(), 380);
    EXPECT_EQ(form->AutoSaveStatusBar->panelCount(), 5);
    EXPECT_EQ(form->AutoSaveStatusBar->panel(0)->width(), 80);
    EXPECT_EQ(form->AutoSaveStatusBar->panel(3)->width(), 40);
    // The client area is 448 pixels wide, so column 447 is its last one and the fifth panel runs
    // to the window's edge.
    EXPECT_EQ(form->AutoSaveStatusBar->panel(4)->geometry().right(), 447); // to the right end
    EXPECT_EQ(form->Timer1->interval(), 1000);
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->ledbs->shownColor(), QColor(192, 192, 192));
    // The plot image stays null until the first tick draws it.
    EXPECT_TRUE(form->Image1->image().isNull()); // empty until the first tick
}

// One Right key press moves a slider by its single step: tbalt from 0 to 1, tbrange from 240 to
// 300.
TEST_F(Layout, ArrowKeysStepOneBandAndSixtyMiles) {
    form->tbalt->setValue(0);
    QTest::keyClick(form->tbalt, Qt::Key_Right);
    EXPECT_EQ(form->tbalt->value(), 1);
    form->tbrange->setValue(240);
    QTest::keyClick(form->tbrange, Qt::Key_Right);
    EXPECT_EQ(form->tbrange->value(), 300);
    EXPECT_EQ(form->Label15->text(), "Range: 300 NM");
    // setValue is not held to the 60-mile grid, and the label shows the raw value, so 75 reads
    // "Range: 75 NM".
    form->tbrange->setValue(75); // as a drag leaves it
    EXPECT_EQ(form->Label15->text(), "Range: 75 NM");
}

// ---- Menu --------------------------------------------------------------------------------

struct MenuItem {
    // checkable and checked give each item's state at start-up, with no configuration read.
    const char* name;
    std::function<QAction*(TForm1&)> action;
    const char* caption;
    bool checkable, checked;
};

// At start-up only Noautosave1, Saveplotfile1 and SaveOUTfile2 carry a check mark. The four timed
// intervals and clear2 start unchecked.
const MenuItem MenuItems[] = {
    {"Loadfile1", [](TForm1& f) { return f.Loadfile1; }, "&Load plot file (default)", false, false},
    {"Loadplotfilewithname1", [](TForm1& f) { return f.Loadplotfilewithname1; },
     "L&oad plot file with date", false, false},
    {"Save1", [](TForm1& f) { return f.Save1; }, "&Save plot file (default)", false, false},
    {"Saveplotfilewithdate1", [](TForm1& f) { return f.Saveplotfilewithdate1; },
     "Sa&ve plot file with date", false, false},
    {"Saveoutfile1", [](TForm1& f) { return f.Saveoutfile1; }, "&Save \"OUT\" file", false, false},
    {"Saveoutfilewithdate1", [](TForm1& f) { return f.Saveoutfilewithdate1; },
     "Save \"OUT\" &file with date", false, false},
    {"Noautosave1", [](TForm1& f) { return f.Noautosave1; }, "No auto save", true, true},
    {"Saveevery1hour1", [](TForm1& f) { return f.Saveevery1hour1; }, "Save every 1 hour", true,
     false},
    {"Saveevery6hours1", [](TForm1& f) { return f.Saveevery6hours1; }, "Save every 6 hours", true,
     false},
    {"Saveevery12hours1", [](TForm1& f) { return f.Saveevery12hours1; }, "Save every 12 hours",
     true, false},
    {"Saveevery24hours1", [](TForm1& f) { return f.Saveevery24hours1; }, "Save every 24 hours",
     true, false},
    {"Saveplotfile1", [](TForm1& f) { return f.Saveplotfile1; }, "Save plot file with date/time",
     true, true},
    {"SaveOUTfile2", [](TForm1& f) { return f.SaveOUTfile2; }, "Save \"OUT\" file with date/time",
     true, true},
    {"clear2", [](TForm1& f) { return f.clear2; }, "Clear data on AutoSave", true, false},
    {"Clear1", [](TForm1& f) { return f.Clear1; }, "&Clear", false, false},
    {"Theoreticalrange1", [](TForm1& f) { return f.Theoreticalrange1; }, "&Theoretical range...",
     false, false},
    {"Exit1", [](TForm1& f) { return f.Exit1; }, "&Exit", false, false},
};

class Menu : public WindowFixture, public ::testing::WithParamInterface<MenuItem> {};

// The parameter is a copy of one MenuItems row. Every item is expected to be enabled while the
// window is stopped.
TEST_P(Menu, CaptionAndCheckMark) {
    const MenuItem& m = GetParam();
    QAction* a = m.action(*form);
    EXPECT_EQ(a->text(), QString::fromUtf8(m.caption));
    EXPECT_EQ(a->isCheckable(), m.checkable);
    EXPECT_EQ(a->isChecked(), m.checked);
    // Before START nothing is locked, so the interval items are enabled here as well.
    EXPECT_TRUE(a->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Window, Menu, ::testing::ValuesIn(MenuItems),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Layout, MenuBarHoldsFileAutoSaveDataAndExit) {
    // The texts of the top-level actions in the order the bar shows them.
    QStringList titles;
    for (QAction* a : form->menuBar()->actions()) {
        titles << a->text();
    }
    EXPECT_EQ(titles, (QStringList{"&File", "AutoSave", "&Data", "Feed", "&Exit"}));
    // Exit is a top-level action of the bar itself, placed last, not an item inside a menu.
    EXPECT_EQ(form->menuBar()->actions().last(), form->Exit1);
}

TEST_F(Layout, AboutItemShowsTheVersion) {
    EXPECT_EQ(form->About1->text(), "&About Rizuzez");
    EXPECT_TRUE(form->About1->isEnabled());
    // RIZUZEZ_VERSION is a string literal here, joined to the prefix at compile time. The about
    // text must begin with the program name, the version and a newline.
    EXPECT_TRUE(TForm1::aboutText().startsWith("Rizuzez " RIZUZEZ_VERSION "\n"));
}

TEST_F(Layout, IntervalItemsAreOneRadioGroupAndPanelsFollowTheMarks) {
    // Panels 0 to 3 show the auto-save interval, the PLOT and OUT options and the clear option.
    // They are set from the menu's initial marks.
    EXPECT_EQ(form->AutoSaveStatusBar->text(0), "AUTO OFF");
    EXPECT_EQ(form->AutoSaveStatusBar->text(1), "PLOT");
    EXPECT_EQ(form->AutoSaveStatusBar->text(2), "OUT");
    EXPECT_EQ(form->AutoSaveStatusBar->text(3), "");
    // The intervals are an exclusive group, so triggering the checked item leaves it checked
    // instead of clearing it.
    form->Noautosave1->trigger(); // already checked: stays checked
    EXPECT_TRUE(form->Noautosave1->isChecked());
    form->Saveevery6hours1->trigger();
    EXPECT_FALSE(form->Noautosave1->isChecked());
    EXPECT_TRUE(form->Saveevery6hours1->isChecked());
    EXPECT_EQ(form->AutoSaveStatusBar->text(0), "AUTO 6HRS");
    form->clear2->trigger();
    EXPECT_EQ(form->AutoSaveStatusBar->text(3), "CLR");
    form->Saveplotfile1->trigger();
    EXPECT_EQ(form->AutoSaveStatusBar->text(1), "");
    form->clear2->trigger();
    EXPECT_EQ(form->AutoSaveStatusBar->text(3), "");
    // autoSaveSettings reads the marks back: six hours, and no plot files since Saveplotfile1 was
    // just turned off.
    const AutoSaveSettings s = form->autoSaveSettings();
    EXPECT_EQ(s.period, AutoSavePeriod::SixHours);
    EXPECT_FALSE(s.plotFiles);

    // As a configuration may leave them: no item of the group checked at all.
    AutoSaveSettings none = s;
    // EveryPass has no item in the menu. Setting it must leave all five interval items unchecked,
    // and reading the settings back must return it unchanged rather than a menu period.
    none.period = AutoSavePeriod::EveryPass;
    none.clearAfter = true;
    form->setAutoSaveSettings(none);
    for (QAction* item : {form->Noautosave1, form->Saveevery1hour1, form->Saveevery6hours1,
                          form->Saveevery12hours1, form->Saveevery24hours1}) {
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
    }
    EXPECT_EQ(form->autoSaveSettings(), none);
    // Once any interval is triggered, the group behaves exclusively again.
    form->Saveevery12hours1->trigger(); // the group is exclusive again
    EXPECT_TRUE(form->Saveevery12hours1->isChecked());
    EXPECT_FALSE(form->Noautosave1->isChecked());
}

// ---- START and STOP -----------------------------------------------------------------------

struct BadHome {
    // One refused START: the latitude and longitude typed, the exact error message, and the home
    // the decoder holds afterwards.
    const char* name;
    const char* lat;
    const char* lon;
    const char* message;
    // The refused START parses both fields before it refuses. Text that does not parse is stored
    // as -999, so "abc" with "15.07" leaves (-999, 15.07). An empty field refuses earlier and
    // leaves the home at (0.0, 0.0).
    double homeLat, homeLon; // what the refused START leaves
};

const BadHome BadHomes[] = {
    {"EmptyLatitude", "", "15.07", "Please add a valid SBS Home Position", 0.0, 0.0},
    {"EmptyLongitude", "37.5", "", "Please add a valid SBS Home Position", 0.0, 0.0},
    {"LatitudeNotANumber", "abc", "15.07", "Please check your SBS Home Latitude", -999.0, 15.07},
    {"LatitudeMinus999", "-999", "15.07", "Please check your SBS Home Latitude", -999.0, 15.07},
    {"LongitudeNotANumber", "37.5", "abc", "Please check your SBS Home Longitude", 37.5, -999.0},
};

class StartRefused : public WindowFixture, public ::testing::WithParamInterface<BadHome> {};

// Exactly one error and nothing else may follow: the button still reads START, the boxes stay
// editable and there is no connection.
TEST_P(StartRefused, WithItsMessageAndNothingChanged) {
    const BadHome& c = GetParam();
    pressStart(QString::fromUtf8(c.lat), QString::fromUtf8(c.lon));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "error");
    EXPECT_EQ(dialogs.asked[0].text, QString::fromUtf8(c.message));
    EXPECT_EQ(form->Button1->text(), "START");
    EXPECT_FALSE(form->Edit3->isReadOnly());
    EXPECT_FALSE(form->IdTelnet1->isConnected());
    EXPECT_EQ(form->station().decoder.homeLat(), c.homeLat);
    EXPECT_EQ(form->station().decoder.homeLon(), c.homeLon);
    // The wait gives a connection attempt time to reach the server, so an empty queue shows that
    // none was made.
    QTest::qWait(30);
    EXPECT_FALSE(peer.server().hasPendingConnections());
}

INSTANTIATE_TEST_SUITE_P(Window, StartRefused, ::testing::ValuesIn(BadHomes),
                         [](const auto& p) { return std::string(p.param.name); });

using Feed = WindowFixture;

TEST_F(Feed, StartWithNothingListeningFailsSilently) {
    // closedPort gives a port where nothing listens. The failed connect raises no dialog and
    // leaves every control unlocked.
    form->TelnetPort = closedPort();
    form->ComboBox1->setCurrentText("300");
    pressStart();
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_EQ(form->Button1->text(), "START");
    EXPECT_FALSE(form->ledbs->value());
    EXPECT_FALSE(form->Edit3->isReadOnly());
    EXPECT_EQ(baseColour(form->Edit3), QColor(255, 255, 255));
    EXPECT_TRUE(form->ComboBox1->isEnabled());
    EXPECT_TRUE(form->Noautosave1->isEnabled());
    // The checks' values are kept, as before a connect that failed.
    EXPECT_EQ(form->station().decoder.homeLat(), 37.5);
    EXPECT_EQ(form->station().decoder.filterRange, 300.0);
}

// Asserts one of the two states START and STOP toggle between. When locked, the four connection
// and home boxes are read-only and grey, and the check box, the range box and the five interval
// items are disabled. When unlocked, all of these are reversed.
void expectLocked(TForm1& f, bool locked) {
    const QColor box = locked ? QColor(192, 192, 192) : QColor(255, 255, 255);
    EXPECT_EQ(f.Button1->text(), locked ? "STOP" : "START");
    for (QLineEdit* e : {f.Edit3, f.Edit4, f.Edit1, f.Edit2}) {
        EXPECT_EQ(e->isReadOnly(), locked) << e->text().toStdString();
        EXPECT_EQ(baseColour(e), box);
    }
    EXPECT_EQ(f.CheckBox1->isEnabled(), !locked);
    EXPECT_EQ(f.ComboBox1->isEnabled(), !locked);
    for (QAction* a : {f.Noautosave1, f.Saveevery1hour1, f.Saveevery6hours1, f.Saveevery12hours1,
                       f.Saveevery24hours1}) {
        EXPECT_EQ(a->isEnabled(), !locked);
    }
    // Never locked: the three options, the File and Data commands, Exit, both track bars.
    for (QAction* a :
         {f.Saveplotfile1, f.SaveOUTfile2, f.clear2, f.Save1, f.Loadfile1, f.Clear1, f.Exit1}) {
        EXPECT_TRUE(a->isEnabled());
    }
    EXPECT_TRUE(f.tbrange->isEnabled());
    EXPECT_TRUE(f.tbalt->isEnabled());
}

TEST_F(Feed, StartDecodesLiveAsTheCoreDoesAndStopUnlocks) {
    // With ignored messages logged, START must create rizuzez1.log in the data folder.
    form->CheckBox1->setChecked(true);
    // The connection still reaches the peer, because the fixture sets TelnetPort directly and
    // START uses that value, not the box.
    form->Edit1->setText("4711"); // the port box is not read by START
    pressStart();
    ASSERT_TRUE(peer.accept());
    expectLocked(*form, true);
    EXPECT_TRUE(form->ledbs->value());
    EXPECT_EQ(form->ledbs->shownColor(), QColor(0, 255, 0));
    EXPECT_EQ(form->station().decoder.filterRange, 999.0);
    EXPECT_TRUE(fs::exists(dataDir() / "rizuzez1.log"));

    // The expected coverage comes from the core decoding the whole capture in one piece, with the
    // same home position.
    const std::string capture = readFile(samplePath("modes1_sicily.sbs"));
    ASSERT_FALSE(capture.empty());
    // Sent in uneven pieces that cut lines anywhere.
    for (std::size_t at = 0, step = 1; at < capture.size(); at += step, step = step * 7 % 613 + 1) {
        peer.send(QByteArray::fromStdString(capture.substr(at, step)));
    }
    const Coverage expected = decodeWithCore(capture, 37.50, 15.07);
    ASSERT_GT(expected.furthest.distance, 0.0);
    Decoder& d = form->station().decoder;
    // The furthest distance matching the core's is taken as the end of decoding. The extra 100 ms
    // lets any rest of the last read arrive before the tables are compared.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->station().coverage.furthest.distance == expected.furthest.distance; },
        10000));
    QTest::qWait(100);
    EXPECT_TRUE(sameTable(form->station().coverage.table, expected.table));
    EXPECT_EQ(form->Edit10->text().toStdString(), expected.texts.modeSId);
    EXPECT_EQ(form->Edit5->text().toStdString(), expected.texts.lat);
    EXPECT_EQ(form->Edit8->text().toStdString(), expected.texts.distance);
    EXPECT_GT(d.totalMsgs, 0);

    // A non-empty next-auto-save panel is written first, so that STOP is seen to clear it.
    form->AutoSaveStatusBar->setText(4, "Next AutoSave: x");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    expectLocked(*form, false);
    EXPECT_FALSE(form->ledbs->value());
    EXPECT_EQ(form->AutoSaveStatusBar->text(4), "");
    EXPECT_TRUE(peer.clientGone());
}

TEST_F(Feed, FarEndClosingTurnsTheLampOffAndKeepsStop) {
    // The far end sends one complete position and closes. The lamp goes off, but the button stays
    // on STOP and the controls stay locked.
    pressStart();
    ASSERT_TRUE(peer.accept());
    peer.send("MSG,3,1,1,4D2023,1,,,,,,24275,,,37.0,14.0,,,0,0,0,0\r\n");
    peer.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->ledbs->value(); }, 5000));
    EXPECT_EQ(form->station().decoder.totalMsgs, 1); // what came before the close is decoded
    expectLocked(*form, true);
    // Ticks go on as running ones in this state.
    int housekeeping = 0;
    form->onHousekeeping = [&] { ++housekeeping; };
    // A tick in this state still runs the housekeeping, as a running one does. The stopped-tick
    // check expects none.
    form->Timer1Timer();
    EXPECT_EQ(housekeeping, 1);
    // STOP on an already closed connection must still unlock every control.
    QTest::mouseClick(form->Button1, Qt::LeftButton); // STOP on a closed connection
    expectLocked(*form, false);
    EXPECT_FALSE(form->ledbs->value());
}

TEST_F(Feed, LampBlinksOncePerSecondWhileOn) {
    pressStart();
    ASSERT_TRUE(peer.accept());
    EXPECT_EQ(form->ledbs->shownColor(), QColor(0, 255, 0));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form->ledbs->shownColor() == QColor(192, 192, 192); }, 1500));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form->ledbs->shownColor() == QColor(0, 255, 0); }, 1500));
}

// panel is the expected text of the fifth status panel after START. nullptr means the panel keeps
// what it held before.
struct ScheduleRow {
    const char* name;
    QLocale locale;
    std::function<QAction*(TForm1&)> interval;
    const char* panel; // nullptr: untouched
};

// The clock reads 21 June 2009 14:05. Six hours gives 20:05 the same day, 24 hours gives 14:05 the
// next day, and one hour gives 15:05. The date and time separators come from each locale's short
// formats.
const ScheduleRow ScheduleRows[] = {
    {"NoAutoSaveLeavesThePanel", QLocale(QLocale::English, QLocale::UnitedKingdom),
     [](TForm1& f) { return f.Noautosave1; }, nullptr},
    {"SixHours", QLocale(QLocale::English, QLocale::UnitedKingdom),
     [](TForm1& f) { return f.Saveevery6hours1; }, "Next AutoSave: 21/06/09 20:05 LT"},
    {"GermanSeparators", QLocale(QLocale::German, QLocale::Germany),
     [](TForm1& f) { return f.Saveevery24hours1; }, "Next AutoSave: 22.06.09 14:05 LT"},
    {"FinnishTimeSeparator", QLocale(QLocale::Finnish, QLocale::Finland),
     [](TForm1& f) { return f.Saveevery1hour1; }, "Next AutoSave: 21.06.09 15.05 LT"},
};

class FirstAutoSave : public WindowFixture, public ::testing::WithParamInterface<ScheduleRow> {};

// makeForm rebuilds the window with the row's locale. The interval is chosen before START, which
// writes the first schedule.
TEST_P(FirstAutoSave, WrittenAtStart) {
    const ScheduleRow& r = GetParam();
    makeForm(r.locale);
    r.interval(*form)->trigger();
    form->AutoSaveStatusBar->setText(4, "before");
    pressStart();
    ASSERT_TRUE(peer.accept());
    EXPECT_EQ(form->AutoSaveStatusBar->text(4),
              r.panel ? QString::fromUtf8(r.panel) : QString("before"));
    if (r.panel) {
        // Both values are in days: the start is the clock's current time, and the next save must
        // lie after it.
        EXPECT_DOUBLE_EQ(form->station().schedule.autoSaveStart, toDays(clock.now()));
        EXPECT_GT(form->station().schedule.nextAutoSave, form->station().schedule.autoSaveStart);
    }
}

INSTANTIATE_TEST_SUITE_P(Window, FirstAutoSave, ::testing::ValuesIn(ScheduleRows),
                         [](const auto& p) { return std::string(p.param.name); });

// While running, clear2 still toggles and its CLR panel follows. The interval items are disabled,
// so triggering one changes nothing and No auto save keeps its mark.
TEST_F(Feed, WhileRunningTheOptionsStayTogglableButTheIntervalDoesNot) {
    pressStart();
    ASSERT_TRUE(peer.accept());
    form->clear2->trigger();
    EXPECT_TRUE(form->clear2->isChecked());
    EXPECT_EQ(form->AutoSaveStatusBar->text(3), "CLR");
    form->Saveevery6hours1->trigger(); // disabled: nothing happens
    EXPECT_TRUE(form->Noautosave1->isChecked());
}

// ---- The tick ----------------------------------------------------------------------------

using Tick = WindowFixture;

TEST_F(Tick, StoppedTickWritesTheRateLineAndThePlotOnly) {
    // The counter is set by hand. After the tick the rate line shows 50 as 5 msgs/sec and the
    // counter is back at 0.
    form->station().decoder.msgsThisSecond = 50;
    bool posted = false;
    // The posted call records whether the tick processed pending events. A stopped tick must leave
    // it pending until processEvents runs it explicitly.
    QTimer::singleShot(0, [&] { posted = true; });
    int housekeeping = 0;
    form->onHousekeeping = [&] { ++housekeeping; };
    form->Timer1Timer();
    EXPECT_EQ(form->RateStatusBar->text(0),
              "Msg rate: 5 msgs/sec - Total msgs: 0 - Ignored msgs: 0");
    EXPECT_EQ(form->station().decoder.msgsThisSecond, 0);
    ASSERT_FALSE(form->Image1->image().isNull());
    EXPECT_EQ(form->Image1->image().pixelColor(1, 2), QColor(0, 128, 0));
    EXPECT_EQ(housekeeping, 0);
    EXPECT_FALSE(posted); // no event processing by a stopped tick
    QCoreApplication::processEvents();
    EXPECT_TRUE(posted);
}

TEST_F(Tick, RunningTickOrderRateLinePlotHousekeepingThenEvents) {
    pressStart();
    ASSERT_TRUE(peer.accept());
    // A single cell, band 0 at bearing 90, is set to 150 NM. tbrange at 300 and tbalt at 0 then
    // make the next redraw show it.
    form->station().coverage.table[0][90].distance = 150.0; // east, drawn at the next redraw
    form->tbrange->setValue(300);
    form->tbalt->setValue(0);
    form->station().decoder.msgsThisSecond = 120;
    QStringList order;
    QTimer::singleShot(0, [&] { order << "events"; });
    // The housekeeping hook runs inside the tick. It checks that the rate line (120 shown as 12
    // msgs/sec) and the plot were already updated.
    form->onHousekeeping = [&] {
        order << "housekeeping";
        EXPECT_TRUE(form->RateStatusBar->text(0).startsWith("Msg rate: 12 msgs/sec"));
        // The outline already reaches east: the plot was redrawn before the housekeeping.
        EXPECT_EQ(form->Image1->image().pixelColor(90 + 45 - 1, 90), QColor(0, 255, 0));
    };
    form->Timer1Timer();
    // The posted call runs after the housekeeping, so the running tick processes events only as
    // its last step.
    EXPECT_EQ(order, (QStringList{"housekeeping", "events"}));
}

// An auto-save whose plot files cannot be put in place keeps the coverage it was to clear,
// and the window says so.
TEST_F(Tick, AFailedAutoSaveIsToldAndKeepsTheCoverage) {
    // Hourly auto-save with clear-after is chosen before START, so START schedules the first save
    // for 15:05.
    form->Saveevery1hour1->trigger();
    form->clear2->trigger();
    pressStart();
    ASSERT_TRUE(peer.accept());
    form->station().coverage.furthest.distance = 150.0;
    // 3660 s brings the clock to 15:06, past the scheduled save. A folder at the dated plot file's
    // name stops that file from being written.
    clock.advanceSeconds(3600 + 60);
    fs::create_directories(dataDir() / "rizuzez1.2009-06-21.15-06.dat"); // in the save's way
    // One tick short of the housekeeping period, so this single tick runs the housekeeping, and
    // with it the save that is due.
    form->station().schedule.housekeepingTicks = HousekeepingPeriod - 1;
    form->Timer1Timer();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "error");
    const std::string text = dialogs.asked[0].text.toStdString();
    EXPECT_NE(text.find("Cannot write the plot file(s):"), std::string::npos) << text;
    EXPECT_NE(text.find("not cleared: the save failed"), std::string::npos) << text;
    // The coverage the failed save was meant to clear keeps its furthest distance of 150.
    EXPECT_EQ(form->station().coverage.furthest.distance, 150.0);
}

TEST_F(Tick, TimerDrivesTheTickEverySecond) {
    int ticks = 0;
    // A second connection to timeout counts the timer's own firings. One must come within 1.5 s of
    // the 1000 ms interval, and the rate line must then be written.
    QObject::connect(form->Timer1, &QTimer::timeout, [&] { ++ticks; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 1; }, 1500));
    EXPECT_FALSE(form->RateStatusBar->text(0).isEmpty());
}

// ---- Menu commands on real files ---------------------------------------------------------

using Commands = WindowFixture;

// Gives every cell distinct values from its band and bearing. For band 3, bearing 200: distance 10
// + 150 + 20 = 180, latitude 37.2, longitude 15.03.
void fill(Coverage& cov) {
    for (int b = 0; b < BandCount; ++b) {
        for (int i = 0; i < BearingCount; ++i) {
            cov.table[b][i] = {10.0 + b * 50 + i * 0.1, 37.0 + i * 0.001, 15.0 + b * 0.01};
        }
    }
    // The furthest contact and the contact texts are set by hand, so showContactTexts has a full
    // set of values to write into the boxes.
    cov.furthest = {196.0, 359.0, 38.123456, 15.98765, 39999.0};
    cov.texts = {.modeSId = "4D2023",
                 .lat = "38.1235",
                 .lon = "15.9877",
                 .altitude = "39999",
                 .distance = "196.0",
                 .track = "359.0"};
}

TEST_F(Commands, SaveAndLoadPlotFilesFromTheFileMenu) {
    // The boxes are filled from the texts before saving, and the saves must not raise any dialog.
    fill(form->station().coverage);
    form->showContactTexts();
    form->Save1->trigger();
    form->Saveplotfilewithdate1->trigger();
    EXPECT_FALSE(form->station().savingInProgress);
    EXPECT_EQ(fs::file_size(dataDir() / "rizuzez1.dat"), 34560u);
    EXPECT_EQ(fs::file_size(dataDir() / "rizuzez1.max"), 40u);
    // The .hex file holds the Mode-S id of the furthest contact, ending with CR LF.
    EXPECT_EQ(readFile(dataDir() / "rizuzez1.hex"), "4D2023\r\n");
    // With-date names use the clock's date, here 2009-06-21.
    EXPECT_TRUE(fs::exists(dataDir() / "rizuzez1.2009-06-21.dat"));
    EXPECT_TRUE(dialogs.asked.empty());

    const Coverage saved = form->station().coverage;
    clearCoverage(form->station().coverage);
    form->showContactTexts();

    // The reload question comes first; No must leave the cleared coverage empty.
    dialogs.answers = {false};
    form->Loadfile1->trigger(); // No: nothing changes
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "question");
    EXPECT_EQ(dialogs.asked[0].caption, "rizuzez1");
    EXPECT_EQ(dialogs.asked[0].text, "Do you want to reload the last saved radar plot?");
    EXPECT_EQ(dialogs.asked[0].icon, Dialogs::Icon::Question);
    // savingInProgress was already set while the question was open.
    EXPECT_TRUE(dialogs.asked[0].saving);
    EXPECT_EQ(form->station().coverage.furthest.distance, 0.0);

    dialogs.answers = {true};
    form->Loadfile1->trigger();
    EXPECT_TRUE(sameTable(form->station().coverage.table, saved.table));
    // 38.123456 is shown as 38.12 after a load, although the texts saved with it read 38.1235.
    EXPECT_EQ(form->Edit5->text(), "38.12"); // a load shows two decimals
    EXPECT_EQ(form->Edit10->text(), "4D2023");
    EXPECT_FALSE(form->station().savingInProgress);

    // With date: the dialog starts in the data folder; only the chosen name counts.
    clearCoverage(form->station().coverage);
    dialogs.asked.clear();
    // The chosen file lies in another folder, yet the load restores the saved table, so only the
    // file name is used and the file is read from the data folder.
    dialogs.chosenFile = "/elsewhere/rizuzez1.2009-06-21.max";
    form->Loadplotfilewithname1->trigger();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "file");
    // equivalent resolves both paths, so the data folder matches even when it is written in a
    // different form.
    EXPECT_TRUE(fs::equivalent(fs::path(dialogs.asked[0].text.toStdString()), dataDir()));
    EXPECT_TRUE(dialogs.asked[0].saving);
    EXPECT_TRUE(sameTable(form->station().coverage.table, saved.table));

    clearCoverage(form->station().coverage);
    // An empty choice means cancelled: nothing is loaded and the cell stays at 0.
    dialogs.chosenFile.clear(); // cancelled
    form->Loadplotfilewithname1->trigger();
    EXPECT_EQ(form->station().coverage.table[1][1].distance, 0.0);
}

TEST_F(Commands, FailedSaveAndDamagedLoadAreReported) {
    // With the data folder removed, the save's error must name rizuzez1.dat.
    fs::remove_all(dataDir()); // nowhere to write
    form->Save1->trigger();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "error");
    EXPECT_TRUE(dialogs.asked[0].text.contains("rizuzez1.dat"));

    fs::create_directories(dataDir());
    // 100 zero bytes stand in a plot file. Answering Yes to the reload question must then lead to
    // a second dialog, an error that calls the file damaged.
    std::ofstream(dataDir() / "rizuzez1.dat", std::ios::binary) << std::string(100, '\0');
    dialogs.asked.clear();
    dialogs.answers = {true};
    form->Loadfile1->trigger();
    ASSERT_EQ(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[1].kind, "error");
    EXPECT_TRUE(dialogs.asked[1].text.contains("damaged"));
}

TEST_F(Commands, OutlineExportByMenuAsksBeforeOverwriting) {
    fill(form->station().coverage);
    // The first export finds no file, so it writes without asking. The content must equal
    // outlineText for the same table and arguments.
    form->Saveoutfile1->trigger();
    const fs::path plain = outlinesDir() / "rizuzez.out";
    ASSERT_TRUE(fs::exists(plain));
    const std::string first = readFile(plain);
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), OutlineLineCount);
    EXPECT_EQ(first, outlineText(form->station().coverage.table, 0.0, 0.0, "rizuzez.out", '.'));
    EXPECT_TRUE(dialogs.asked.empty());
    EXPECT_FALSE(form->station().savingInProgress);

    // A changed cell makes the next export differ from the first, so the check can tell whether
    // the file was overwritten.
    form->station().coverage.table[0][0].distance = 333.0;
    dialogs.answers = {false};
    form->Saveoutfile1->trigger();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "question");
    EXPECT_EQ(dialogs.asked[0].caption, "rizuzez.out");
    EXPECT_EQ(dialogs.asked[0].text, "Existing plot file will be overwritten. Continue?");
    EXPECT_EQ(dialogs.asked[0].icon, Dialogs::Icon::Warning);
    EXPECT_TRUE(dialogs.asked[0].saving);
    // lampOnColour is captured while the box is open: yellow during an export, and back to green
    // once it ends.
    EXPECT_EQ(dialogs.asked[0].lampOnColour, QColor(255, 255, 0)); // yellow during an export
    EXPECT_EQ(readFile(plain), first);
    EXPECT_EQ(form->ledbs->trueColor(), QColor(0, 255, 0));

    dialogs.answers = {true};
    form->Saveoutfile1->trigger();
    EXPECT_NE(readFile(plain), first);

    // The dated name does not exist yet, so this export writes without asking.
    form->Saveoutfilewithdate1->trigger();
    EXPECT_TRUE(fs::exists(outlinesDir() / "rizuzez.2009-06-21.out"));
    EXPECT_FALSE(form->station().savingInProgress);
    EXPECT_EQ(form->ledbs->trueColor(), QColor(0, 255, 0));
}

TEST_F(Commands, OutlineFolderMissing) {
    // A menu export with no outlines folder reports the error and leaves the folder missing.
    fs::remove_all(outlinesDir());
    form->Saveoutfilewithdate1->trigger();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "error");
    EXPECT_EQ(dialogs.asked[0].text, "Cannot find outlines folder");
    EXPECT_EQ(dialogs.asked[0].lampOnColour, QColor(255, 255, 0));
    EXPECT_FALSE(fs::exists(outlinesDir()));
    EXPECT_FALSE(form->station().savingInProgress);
    EXPECT_EQ(form->ledbs->trueColor(), QColor(0, 255, 0));

    // The timed export (the auto-save's) makes the folder and never asks.
    form->Saveoutfile1Click(form->Timer1);
    form->Saveoutfile1Click(form->Timer1);
    EXPECT_TRUE(fs::exists(outlinesDir() / "rizuzez.2009-06-21.14-05.out"));
    EXPECT_EQ(dialogs.asked.size(), 1u);
}

TEST_F(Commands, ClearAsksAndClearsOnYesOnly) {
    // The texts are shown first, so the check can tell which boxes Clear empties.
    fill(form->station().coverage);
    form->showContactTexts();
    // No is answered first, and the furthest distance of 196 must survive it.
    dialogs.answers = {false};
    form->Clear1->trigger();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].caption, "Rizuzez-1");
    EXPECT_EQ(dialogs.asked[0].text, "Are you sure to clear all plotted data in memory?");
    EXPECT_EQ(dialogs.asked[0].icon, Dialogs::Icon::Warning);
    EXPECT_EQ(form->station().coverage.furthest.distance, 196.0);

    dialogs.answers = {true};
    form->Clear1->trigger();
    const Coverage& cov = form->station().coverage;
    for (const auto& band : cov.table) {
        for (const PlotCell& c : band) {
            ASSERT_EQ(c.distance, 0.0);
        }
    }
    // Only distances are zeroed. The latitude 37.0 + 7 * 0.001 from fill stays in place.
    EXPECT_EQ(cov.table[2][7].lat, 37.007); // positions kept
    EXPECT_EQ(cov.furthest.distance, 0.0);
    EXPECT_EQ(form->Edit10->text(), "");
    // Clear empties the Mode-S id box but leaves the other boxes with their texts.
    EXPECT_EQ(form->Edit5->text(), "38.1235"); // the other boxes keep their texts
}

TEST_F(Commands, ExitEndsTheEventLoopWithoutClosingTheWindow) {
    // Exit is posted so that it runs inside exec. exec returning 0 shows that Exit ended the loop.
    QTimer::singleShot(0, form->Exit1, &QAction::trigger);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(form->isVisible()); // no close was asked for: a close would hide it
}

// ---- What may happen in the middle of a chunk ---------------------------------------------

using MidChunk = WindowFixture;

// A large capture sent at once; the window is yielding after its 100th position.
TEST_F(MidChunk, StopPressedWhileALargeChunkIsDecoded) {
    // A capture over 1 MB is sent at once. The window yields after each position, and the hook
    // runs before that yield.
    const std::string capture = readFile(samplePath("japan_2h.sbs"));
    ASSERT_GT(capture.size(), 1000000u);
    bool clicked = false;
    // At the 100th position a click on the button is queued and events are processed inside the
    // yield, so STOP runs in the middle of the chunk.
    form->onPosition = [&](int n) {
        if (n == 100) {
            QMetaObject::invokeMethod(form->Button1, "click", Qt::QueuedConnection);
            QCoreApplication::processEvents();
            clicked = true;
            EXPECT_EQ(form->Button1->text(), "START"); // STOP ran inside the chunk
        }
    };
    pressStart("34.55", "135.79");
    ASSERT_TRUE(peer.accept());
    peer.send(QByteArray::fromStdString(capture));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicked; }, 10000));
    QTest::qWait(200);
    // The rest of the chunk being decoded keeps the count growing past 100, but it stays below the
    // core's total because later chunks were not delivered.
    EXPECT_GT(form->positions, 100); // the rest of that chunk was still decoded
    // Later chunks were not delivered.
    EXPECT_LT(form->positions, positionsWithCore(capture, 34.55, 135.79));
    EXPECT_FALSE(form->ledbs->value());
    expectLocked(*form, false);
    EXPECT_TRUE(peer.clientGone());
    // Once stopped, the count must not move during a further 100 ms.
    const int afterStop = form->positions;
    QTest::qWait(100);
    EXPECT_EQ(form->positions, afterStop);

    // And the feed starts again.
    Peer again;
    form->TelnetPort = again.port();
    form->onPosition = nullptr;
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_TRUE(again.accept());
    again.send("MSG,3,1,1,86D4A0,1,,,,,,38000,,,34.9,135.9,,,0,0,0,0\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->positions == afterStop + 1; }, 5000));
}

TEST_F(MidChunk, ClearPressedWhileALargeChunkIsDecoded) {
    const std::string capture = readFile(samplePath("japan_2h.sbs"));
    // Yes is queued for Clear's question. The queued trigger at position 100 runs Clear within the
    // yield.
    dialogs.answers = {true};
    form->onPosition = [&](int n) {
        if (n == 100) {
            QMetaObject::invokeMethod(form->Clear1, "trigger", Qt::QueuedConnection);
            QCoreApplication::processEvents();
        }
    };
    pressStart("34.55", "135.79");
    ASSERT_TRUE(peer.accept());
    peer.send(QByteArray::fromStdString(capture));
    // The window must reach every position of the capture, and Clear must have asked exactly once.
    const int all = positionsWithCore(capture, 34.55, 135.79);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->positions == all; }, 30000))
        << form->positions << " of " << all;
    EXPECT_EQ(dialogs.asked.size(), 1u);

    // The core, cleared after the same position, ends with the same distances.
    struct ClearAt final : FeedSink {
        // Clears the core's coverage at its 100th position, at the same point the window cleared,
        // so the two distance tables should match cell by cell.
        Coverage* cov = nullptr;
        int n = 0;
        void positionRecorded() override {
            if (++n == 100) {
                clearCoverage(*cov);
            }
        }
    } sink;
    Coverage expected;
    Decoder dec(expected);
    dec.setHome(34.55, 135.79);
    sink.cov = &expected;
    dec.setSink(&sink);
    dec.processChunk(capture);
    const Coverage& got = form->station().coverage;
    for (int b = 0; b < BandCount; ++b) {
        for (int i = 0; i < BearingCount; ++i) {
            ASSERT_EQ(got.table[b][i].distance, expected.table[b][i].distance) << b << " " << i;
        }
    }
    EXPECT_EQ(got.furthest.distance, expected.furthest.distance);
    // And the clear mattered: without it some cells would reach further.
    const Coverage uncleared = decodeWithCore(capture, 34.55, 135.79);
    EXPECT_FALSE(sameTable(got.table, uncleared.table));
}

TEST_F(MidChunk, LoadAndTickWhileALargeChunkIsDecoded) {
    const std::string capture = readFile(samplePath("japan_2h.sbs"));
    // The filled table is saved to the default files and then cleared, so the reload brings back
    // fill's values.
    fill(form->station().coverage);
    form->Save1->trigger();
    clearCoverage(form->station().coverage);
    dialogs.answers = {true};
    int ticks = 0;
    form->onHousekeeping = [&] { ++ticks; };
    // At position 50 a load, answered Yes, and a tick are both queued and run inside the yield.
    form->onPosition = [&](int n) {
        if (n == 50) {
            QMetaObject::invokeMethod(form->Loadfile1, "trigger", Qt::QueuedConnection);
            QMetaObject::invokeMethod(
                form.get(), [this] { form->Timer1Timer(); }, Qt::QueuedConnection);
            QCoreApplication::processEvents();
        }
    };
    pressStart("34.55", "135.79");
    ASSERT_TRUE(peer.accept());
    peer.send(QByteArray::fromStdString(capture));
    const int all = positionsWithCore(capture, 34.55, 135.79);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->positions == all; }, 30000))
        << form->positions << " of " << all;
    EXPECT_GE(ticks, 1);
    // Loaded mid-way, then grown by the rest of the capture: never below the loaded plot.
    EXPECT_GE(form->station().coverage.table[3][200].distance, 10.0 + 150 + 20.0);
    EXPECT_FALSE(form->station().savingInProgress);
}

// ---- The real message boxes ----------------------------------------------------------------

struct BoxCase {
    // open calls the real dialog and writes the answer through the bool reference. An error gives
    // no answer.
    const char* name;
    std::function<void(MessageBoxDialogs&, bool&)> open;
    const char* caption;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton press;
    bool answer;
};

// Each case names the box's expected caption, its icon and the button to press. Pressing Ok
// answers an error box, which returns nothing.
const BoxCase BoxCases[] = {
    {"Error", [](MessageBoxDialogs& d, bool&) { d.error("Cannot find outlines folder"); },
     "Rizuzez-1", QMessageBox::Critical, QMessageBox::Ok, false},
    {"ClearQuestionYes",
     [](MessageBoxDialogs& d, bool& a) {
         a = d.question("Rizuzez-1", "Clear?", Dialogs::Icon::Warning);
     },
     "Rizuzez-1", QMessageBox::Warning, QMessageBox::Yes, true},
    {"ReloadQuestionNo",
     [](MessageBoxDialogs& d, bool& a) {
         a = d.question("rizuzez1", "Reload?", Dialogs::Icon::Question);
     },
     "rizuzez1", QMessageBox::Question, QMessageBox::No, false},
};

// These run without the window fixture: they exercise MessageBoxDialogs alone.
class RealBoxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(RealBoxes, CaptionIconAndAnswer) {
    const BoxCase& c = GetParam();
    MessageBoxDialogs dialogs;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The box is modal and blocks inside open, so a timer firing after 50 ms finds it as the
    // active modal widget, records its title and icon, and presses the button.
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        icon = box->icon();
        box->button(c.press)->click();
    });
    // The answer starts as the opposite of the expected one, so a pass shows that question really
    // returned it.
    bool answer = !c.answer;
    c.open(dialogs, answer);
    EXPECT_EQ(caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(icon, c.icon);
    if (c.press != QMessageBox::Ok) {
        EXPECT_EQ(answer, c.answer);
    }
}

INSTANTIATE_TEST_SUITE_P(Window, RealBoxes, ::testing::ValuesIn(BoxCases),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
