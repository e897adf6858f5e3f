// The window's theoretical range: Data -> "Theoretical range..." draws the ring of the band
// shown; a damaged file is refused with a message and changes nothing.
// SPDX-License-Identifier: MIT
#include "app/qt/plotview.h"
#include "display/comparisonplot.h"
#include "display/radarplot.h"
#include "window_support.h"

#include <QSlider>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace rizuzez::testing {
namespace {

using TheoreticalRange = WindowFixture;

// A ring of 45 NM around the station at 3048 m and one of 90 NM at 12192 m, the site named.
std::string rangeFile() {
    std::string low, high;
    for (int k = 0; k < 360; k += 2) {
        const double b = k * M_PI / 180.0;
        const double lon = 1.0 / std::cos(37.5 * M_PI / 180.0);
        low += (low.empty() ? "[" : ",[") + std::to_string(37.5 + 0.75 * std::cos(b)) + "," +
               std::to_string(15.07 + 0.75 * std::sin(b) * lon) + "]";
        high += (high.empty() ? "[" : ",[") + std::to_string(37.5 + 1.5 * std::cos(b)) + "," +
                std::to_string(15.07 + 1.5 * std::sin(b) * lon) + "]";
    }
    return R"({"lat":37.5,"lon":15.07,"rings":[{"alt":3048,"points":[)" + low +
           R"(]},{"alt":12192,"points":[)" + high + "]}]}";
}

QColor ringColour(int band) {
    const Rgb c = horizonColour(band);
    return QColor(c.r, c.g, c.b);
}

// Pixels of the ring's colour along the north line, between the centre and the top edge.
std::vector<int> ringRowsNorth(const QImage& image, int band) {
    std::vector<int> rows;
    for (int y = 0; y < PlotCentreY - 2; ++y) {
        for (int x = PlotCentreX - 2; x <= PlotCentreX + 2; ++x) {
            if (image.pixelColor(x, y) == ringColour(band)) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

TEST_F(TheoreticalRange, OffUntilChosenThenTheRingOfTheBandShown) {
    form->tbrange->setValue(120);
    form->tbalt->setValue(0);
    form->Timer1Timer();
    const QImage before = form->Image1->image();
    EXPECT_TRUE(ringRowsNorth(before, 0).empty());
    EXPECT_EQ(form->settingsFromControls().horizonFile, "");

    const fs::path file = root / "upintheair.json";
    { std::ofstream(file) << rangeFile(); }
    dialogs.chosenRangeFile = QString::fromStdString(file.string());
    form->Theoreticalrange1->trigger();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].kind, "range file");
    // Band 0 takes the 3048 m ring: 45 NM at a range of 120 NM is 45 / 240 * 180 = 34 px out.
    const std::vector<int> low = ringRowsNorth(form->Image1->image(), 0);
    ASSERT_FALSE(low.empty());
    EXPECT_NEAR(low.front(), PlotCentreY - 34, 2);
    form->tbalt->setValue(4); // all bands: band 3's ring, 90 NM, in yellow
    form->Timer1Timer();
    const std::vector<int> high = ringRowsNorth(form->Image1->image(), 4);
    ASSERT_FALSE(high.empty());
    EXPECT_NEAR(high.front(), PlotCentreY - 68, 2);
    EXPECT_EQ(form->settingsFromControls().horizonFile, file.string());

    // Remembered: a window given these settings draws it again.
    Settings s = form->settingsFromControls();
    makeForm(QLocale(QLocale::English, QLocale::UnitedKingdom));
    form->applySettings(s);
    form->Timer1Timer();
    EXPECT_FALSE(ringRowsNorth(form->Image1->image(), 4).empty());
}

TEST_F(TheoreticalRange, DamagedFileIsRefusedAndChangesNothing) {
    const fs::path good = root / "good.json";
    const fs::path bad = root / "bad.json";
    {
        std::ofstream(good) << rangeFile();
        std::ofstream(bad) << R"({"rings":[{"alt":3048,"points":[[37.5,NaN]]}]})";
    }
    dialogs.chosenRangeFile = QString::fromStdString(good.string());
    form->Theoreticalrange1->trigger();
    form->Timer1Timer();
    const QImage withRing = form->Image1->image();

    dialogs.chosenRangeFile = QString::fromStdString(bad.string());
    form->Theoreticalrange1->trigger();
    ASSERT_EQ(dialogs.asked.size(), 3u);
    EXPECT_EQ(dialogs.asked[2].kind, "error");
    EXPECT_EQ(dialogs.asked[2].text.toStdString(),
              ("Theoretical range not loaded: " + bad.string() + ": not valid JSON (at byte 39)"));
    form->Timer1Timer();
    EXPECT_EQ(form->Image1->image(), withRing);
    EXPECT_EQ(form->settingsFromControls().horizonFile, good.string());

    dialogs.chosenRangeFile.clear(); // cancelled
    form->Theoreticalrange1->trigger();
    EXPECT_EQ(form->settingsFromControls().horizonFile, good.string());
}

} // namespace
} // namespace rizuzez::testing
