// The plot sets of a data folder: listing in time order, naming, loading, history figures.
// SPDX-License-Identifier: MIT
#include "coverage/plotfiles.h"
#include "coverage/setcatalog.h"
#include "support/files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

using namespace rizuzez;
using rizuzez::testing::TempDir;

namespace {

// Cells 0 to bearings-1 of one band get distances dist, dist+1, and so on, each at 50.0, 8.0. With
// the defaults, that is distances 1 to 10 in band 0. The returned bytes are the whole table, so
// the file has exactly the size of a PlotTable. For example, tableBytes(20.0, 1, 3) fills band 1
// with 20, 21 and 22, giving a furthest of 22.
std::string tableBytes(double dist, int band = 0, int bearings = 10) {
    PlotTable t{};
    for (int i = 0; i < bearings; ++i) {
        t[band][i] = PlotCell{dist + i, 50.0, 8.0};
    }
    return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

} // namespace

TEST(PlotSets, ListedInTimeOrderValidNamesOnly) {
    TempDir dir;
    // Valid names are the base plus a real calendar date, optionally followed by HH-MM with hours
    // 0 to 23 and minutes 0 to 59. The year 2024 allows 29 February; 2023 does not. The month must
    // have two digits, and the undated base is not listed.
    for (const char* name :
         {"rizuzez1.2024-05-02.13-00", "rizuzez1.2024-05-02", "rizuzez1.2023-12-31.23-59",
          "rizuzez1.2024-05-02.09-05", "rizuzez1.2024-02-29", "rizuzez1",
          // not sets: bad dates and times, other names
          "rizuzez1.2023-02-29", "rizuzez1.2024-13-01", "rizuzez1.2024-05-02.24-00",
          "rizuzez1.2024-05-02.12-60", "rizuzez1.2024-5-02", "other.2024-05-02",
          "rizuzez1.2024-05-02x"}) {
        rizuzez::testing::writeFile(dir.path() / (std::string(name) + ".dat"), tableBytes(1));
    }
    // A .max file alone does not make a set. Neither does a folder whose name ends in .dat.
    rizuzez::testing::writeFile(dir.path() / "rizuzez1.2024-06-01.max", "only a max");
    std::filesystem::create_directory(dir.path() / "rizuzez1.2024-07-01.dat");
    std::vector<std::string> labels;
    for (const PlotSetEntry& e : listPlotSets(dir.str())) {
        labels.push_back(e.label);
    }
    // Labels are sorted by time. A date-only set sorts before the timed sets of the same day.
    EXPECT_EQ(labels, (std::vector<std::string>{"2023-12-31 23:59", "2024-02-29", "2024-05-02",
                                                "2024-05-02 09:05", "2024-05-02 13:00"}));
    // A missing folder gives an empty list, not an exception.
    EXPECT_TRUE(listPlotSets((dir.path() / "absent").string()).empty());
}

TEST(PlotSets, NamesOnTheCommandLine) {
    TempDir dir;
    const std::string d = dir.str();
    rizuzez::testing::writeFile(dir.path() / "rizuzez1.dat", tableBytes(1));
    rizuzez::testing::writeFile(dir.path() / "rizuzez1.2024-05-02.dat", tableBytes(1));
    rizuzez::testing::writeFile(dir.path() / "rizuzez1.2024-05-02.13-00.max", "x");
    rizuzez::testing::writeFile(dir.path() / "mine.dat", tableBytes(1));
    struct Case {
        std::string name, dir, base;
    };
    // A folder means the default set inside it. A file path, of any extension, means its base
    // name. A bare date gets the "rizuzez1." prefix. A set name or the plain base is looked up in
    // the given folder.
    for (const Case& c : {Case{d, d, "rizuzez1"},
                          {d + "/mine.dat", d, "mine"},
                          {d + "/rizuzez1.2024-05-02.13-00.max", d, "rizuzez1.2024-05-02.13-00"},
                          {"2024-05-02", d, "rizuzez1.2024-05-02"},
                          {"rizuzez1.2024-05-02", d, "rizuzez1.2024-05-02"},
                          {"rizuzez1", d, "rizuzez1"}}) {
        const PlotSetRef r = resolvePlotSet(c.name, d);
        EXPECT_EQ(r.dir, c.dir) << c.name;
        EXPECT_EQ(r.baseName, c.base) << c.name;
    }
    // A date with no set behind it is rejected, as are a date and time without the prefix, an
    // empty name, and a name leading out of the folder.
    for (const std::string bad : {"2024-05-03", "2024-05-02.13-00", "", "../rizuzez1"}) {
        EXPECT_THROW(resolvePlotSet(bad, d), PlotSetError) << bad;
    }
}

TEST(PlotSets, LoadingTakesTheContactAndRefusesDamage) {
    TempDir dir;
    Coverage c;
    c.table[2][45] = PlotCell{123.0, 51.0, 9.0};
    c.furthest = FurthestContact{123.0, 44.6, 51.0, 9.0, 25000.0};
    c.texts.modeSId = "4CA123";
    // The set is saved under the base name "before" at a default LocalDateTime. It must report no
    // failed file before loading is checked.
    ASSERT_TRUE(savePlotSet(c, dir.str(), "before", LocalDateTime{}).failed.empty());
    const Coverage back = loadPlotSet({dir.str(), "before"});
    // The table and the furthest contact must come back byte for byte.
    EXPECT_EQ(std::memcmp(&back.table, &c.table, PlotTableBytes), 0);
    EXPECT_EQ(std::memcmp(&back.furthest, &c.furthest, FurthestContactBytes), 0);
    EXPECT_EQ(back.texts.modeSId, "4CA123");

    // Loading is refused for a missing set, a .dat shorter than a table, a NaN distance, and a
    // .max of the wrong size beside a good .dat.
    rizuzez::testing::writeFile(dir.path() / "short.dat", "abc");
    rizuzez::testing::writeFile(dir.path() / "nan.dat", tableBytes(std::nan("")));
    rizuzez::testing::writeFile(dir.path() / "badmax.dat", tableBytes(1));
    rizuzez::testing::writeFile(dir.path() / "badmax.max", "short");
    for (const char* base : {"absent", "short", "nan", "badmax"}) {
        EXPECT_THROW(loadPlotSet({dir.str(), base}), PlotSetError) << base;
    }
}

TEST(PlotSets, HistoryFiguresAndCsv) {
    TempDir dir;
    rizuzez::testing::writeFile(dir.path() / "rizuzez1.2024-05-02.13-00.dat",
                                tableBytes(100.0, 3, 5));
    rizuzez::testing::writeFile(dir.path() / "rizuzez1.2024-05-01.dat", tableBytes(20.0, 1, 3));
    rizuzez::testing::writeFile(dir.path() / "rizuzez1.2024-05-03.dat", "damaged");
    // The damaged set still yields a row. Rows come in time order, so the 05-01 set is first even
    // though it was written second.
    const std::vector<HistoryRow> rows = readHistory(dir.str());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].figures.bands[1].bearingsFilled, 3);
    // Band 1 holds 20, 21 and 22, so its furthest is 22. The 05-02 set's 100 to 104 gives 104 in
    // band 3 and across all bands.
    EXPECT_EQ(rows[0].figures.bands[1].furthestNm, 22.0);
    EXPECT_EQ(rows[1].figures.bands[AllBands].bearingsFilled, 5);
    EXPECT_EQ(rows[1].figures.bands[AllBands].furthestNm, 104.0);
    EXPECT_FALSE(rows[2].readable);
    // Distances are printed with one decimal. Date-only sets leave the time column empty, and the
    // unreadable set shows "no" with all figures zero.
    EXPECT_EQ(historyCsv(rows),
              "set,date,time,readable,bearings_0,bearings_1,bearings_2,bearings_3,bearings_all,"
              "furthest_nm_0,furthest_nm_1,furthest_nm_2,furthest_nm_3,furthest_nm_all\n"
              "rizuzez1.2024-05-01,2024-05-01,,yes,0,3,0,0,3,0.0,22.0,0.0,0.0,22.0\n"
              "rizuzez1.2024-05-02.13-00,2024-05-02,13:00,yes,0,0,0,5,5,0.0,0.0,0.0,104.0,104.0\n"
              "rizuzez1.2024-05-03,2024-05-03,,no,0,0,0,0,0,0.0,0.0,0.0,0.0,0.0\n");
}
