// The data folder's lock "rizuzez1.lock": one program at a time changes a data folder.
// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace rizuzez {

inline constexpr const char* DataDirLockName = "rizuzez1.lock";

// An exclusive flock(2) on "rizuzez1.lock" in a data folder, taken without waiting and held
// for the object's lifetime. Every program that changes a data folder (saves plot sets,
// finishes or tidies interrupted saves, writes the settings) holds it, the window and each
// rizuzez-cli command alike; a second one is refused rather than made to wait, since a wait
// would last as long as the holder runs (a service runs for months). The file names its
// holder ("rizuzez-cli run (pid 1234)") so that a refusal can say who has the folder; the
// system drops the lock when its holder ends, however it ends, so a file left behind never
// blocks anybody.
class DataDirLock {
public:
    enum class State {
        Unavailable, // the lock file cannot be opened or created: error() says why
        Held,        // this program has the folder
        Busy,        // another program has it: holder() names it
    };

    DataDirLock() = default;
    // program: how the lock file names this program while it holds the lock.
    DataDirLock(const std::string& dataDir, const std::string& program);
    ~DataDirLock();
    DataDirLock(DataDirLock&& other) noexcept;
    DataDirLock& operator=(DataDirLock&& other) noexcept;
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

    State state() const { return m_state; }
    bool held() const { return m_state == State::Held; }
    // The holder as its lock file names it; "another program" when it names none (one still
    // starting, or an older version).
    const std::string& holder() const { return m_holder; }
    const std::string& error() const { return m_error; }
    // One line for the operator: "the data folder DIR is in use by HOLDER", or why the lock
    // could not be taken; empty while held.
    std::string refusal() const;

private:
    void release();

    int m_fd = -1;
    State m_state = State::Unavailable;
    std::string m_dataDir;
    std::string m_holder;
    std::string m_error;
};

} // namespace rizuzez
