// The data folder's lock between real processes and open files: one holder at a time, named in
// the refusal, and gone with its holder however the holder ends.
// SPDX-License-Identifier: MIT
#include "app/datadirlock.h"

#include "support/files.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rizuzez;
using namespace rizuzez::testing;

namespace {

TEST(DataDirLock, OneHolderAtATimeNamedInTheRefusal) {
    TempDir dir;
    const std::string pid = std::to_string(::getpid());
    DataDirLock first(dir.str(), "rizuzez-cli run");
    ASSERT_TRUE(first.held()) << first.error();
    EXPECT_EQ(first.refusal(), "");
    EXPECT_EQ(readFile(dir / "rizuzez1.lock"), "rizuzez-cli run (pid " + pid + ")\n");

    const DataDirLock second(dir.str(), "rizuzez window");
    EXPECT_EQ(second.state(), DataDirLock::State::Busy);
    EXPECT_EQ(second.holder(), "rizuzez-cli run (pid " + pid + ")");
    EXPECT_EQ(second.refusal(),
              "the data folder " + dir.str() + " is in use by rizuzez-cli run (pid " + pid + ")");

    DataDirLock moved = std::move(first);
    EXPECT_TRUE(moved.held());
    EXPECT_EQ(DataDirLock(dir.str(), "x").state(), DataDirLock::State::Busy);
    moved = DataDirLock();
    EXPECT_TRUE(DataDirLock(dir.str(), "rizuzez window").held());
}

// Killed while holding: the system drops the lock, and the name left in the file is no bar.
TEST(DataDirLock, AHolderKilledBlocksNobody) {
    TempDir dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const DataDirLock lock(dir.str(), "rizuzez-cli run");
        const char c = lock.held() ? 'y' : 'n';
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(DataDirLock(dir.str(), "rizuzez window").holder(),
              "rizuzez-cli run (pid " + std::to_string(child) + ")");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(DataDirLock(dir.str(), "rizuzez window").held());
}

TEST(DataDirLock, AnUnnamedHolderAndAMissingFolder) {
    TempDir dir;
    // Held by a program that names nobody (an older version's run, or one still starting).
    const int fd = ::open((dir / "rizuzez1.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(DataDirLock(dir.str(), "rizuzez window").holder(), "another program");
    ::close(fd);

    const DataDirLock none((dir / "gone").string(), "rizuzez-cli info");
    EXPECT_EQ(none.state(), DataDirLock::State::Unavailable);
    EXPECT_EQ(none.refusal(), "cannot open " + (dir / "gone" / "rizuzez1.lock").string() +
                                  ": No such file or directory");
}

} // namespace
