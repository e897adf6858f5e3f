// Saves on a nearly full file system: a real 100 KB tmpfs (needs root; skipped otherwise).
// SPDX-License-Identifier: MIT
#include "coverage/plotfiles.h"
#include "coverage/plotset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace rizuzez;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened comes back as an empty string.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes up to `bytes` zeros to path; stops quietly where the disk is full.
void fill(const fs::path& path, std::size_t bytes) {
    // If the open fails, fd stays negative and the loop never runs, so nothing is written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string block(1024, '\0');
    while (fd >= 0 && bytes > 0) {
        // Each write asks for at most one 1 KB block: 2560 bytes go as 1024, 1024 and then 512.
        const ssize_t n = ::write(fd, block.data(), std::min(bytes, block.size()));
        // A zero or negative result means the file system refused more, usually because it is
        // full, and the loop ends quietly there.
        if (n <= 0) {
            break;
        }
        // Only what actually went in is subtracted, so a short write is followed by another try
        // for the rest.
        bytes -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and different tests out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("rizuzez_fulldisk_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // The mount is tried only for root; size=100k caps the file system so it can be filled in
        // a few hundred writes.
        if (::geteuid() != 0 || ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=100k") != 0) {
            GTEST_SKIP() << "needs root to mount a small tmpfs: " << std::strerror(errno);
        }
        // Set only after a successful mount, so TearDown unmounts nothing on a skipped test.
        mounted = true;
    }
    void TearDown() override {
        // A detached unmount succeeds even while something still holds the mount.
        if (mounted) {
            ::umount2(dir.c_str(), MNT_DETACH);
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::size_t freeBytes() const {
        struct statvfs st {};
        ::statvfs(dir.c_str(), &st);
        // Free space is blocks available to ordinary users times the fragment size, for example 20
        // blocks of 4096 bytes give 81920.
        return static_cast<std::size_t>(st.f_bavail) * st.f_frsize;
    }
    fs::path dir;
    bool mounted = false;
};

// Whatever space is left, a save leaves the old set or the new one, never a mixture, and a
// save that did not happen says so with the system's reason.
TEST_F(FullDisk, EverySaveIsTheOldSetOrTheNewOne) {
    Coverage old, fresh;
    old.table[0][10] = {50.0, 52.0, 5.0};
    old.furthest = {50.0, 10.0, 52.0, 5.0, 5000.0};
    old.texts.modeSId = "4CA1D5";
    fresh = old;
    fresh.table[3][200] = {210.0, 49.0, 3.0};
    fresh.furthest = {210.0, 200.0, 49.0, 3.0, 38000.0};
    fresh.texts.modeSId = "400C7E";
    const LocalDateTime when{2011, 5, 6, 14, 30, 0, 0};
    int saved = 0, refused = 0;
    // left runs 0, 2560, 5120 and so on up to 64000: 26 rounds, each leaving a different sliver of
    // space for the new save.
    for (std::size_t left = 0; left <= 64 * 1024; left += 2 * 1024 + 512) {
        // Each round starts from the old set, saved while the disk still has room.
        ASSERT_TRUE(savePlotFiles(old, dir.string(), "", when).saved());
        const std::string oldDat = readBytes(dir / "rizuzez1.dat");
        const std::size_t free = freeBytes();
        // When less than left is already free, nothing is filled and the save gets whatever
        // remains.
        fill(dir / "filler", free > left ? free - left : 0);

        const SaveResult r = savePlotFiles(fresh, dir.string(), "", when);
        const std::string hex = readBytes(dir / "rizuzez1.hex");
        if (r.saved()) {
            ++saved;
            EXPECT_EQ(hex, "400C7E\r\n") << left;
            EXPECT_EQ(r.written.size(), 3u) << left;
        } else {
            ++refused;
            EXPECT_NE(r.error.find("No space left on device"), std::string::npos) << r.error;
            EXPECT_TRUE(r.written.empty()) << left;
            EXPECT_EQ(hex, "4CA1D5\r\n") << left;
            EXPECT_EQ(readBytes(dir / "rizuzez1.dat"), oldDat) << left;
        }
        EXPECT_EQ(checkPlotSet(dir.string(), "rizuzez1").state, PlotSetState::Whole) << left;
        for (const auto& e : fs::directory_iterator(dir)) {
            EXPECT_NE(e.path().extension(), ".tmp") << left << ": " << e.path();
            EXPECT_NE(e.path().extension(), ".commit") << left << ": " << e.path();
        }
        // Removing the filler frees the space the next round's old save needs.
        fs::remove(dir / "filler");
    }
    // The sweep must reach both outcomes, or it never tested the boundary.
    EXPECT_GT(saved, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
