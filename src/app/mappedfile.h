// A recorded file's bytes mapped into memory for decoding, guarded against the file shrinking.
// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rizuzez {

// The first `size` bytes of the open regular file `fd`, mapped read-only: decoding reads them
// in place, without the copy a read makes of every byte.
//
// A mapping has one hazard a read has not: if the file is cut shorter while it is mapped (a
// recorder truncating its file, a log rotation), touching a page past its new end raises
// SIGBUS. While a MappedFile lives, such a fault ends the process with the one line given as
// `shrankMessage` on standard error and exit status 1: the work is abandoned as on a read
// error, nothing half-read is saved, and there is no crash. Other faults keep their default
// action. One mapping at a time is guarded.
class MappedFile {
public:
    MappedFile(int fd, std::size_t size, const std::string& shrankMessage);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // false where the file cannot be mapped (empty, or a special file such as a pipe or a
    // /proc entry): the caller then reads it.
    bool mapped() const { return m_data != nullptr; }
    std::string_view text() const { return {m_data, m_size}; }
    // Hands back the pages that lie wholly inside `done`, a stretch of text() that will not be
    // read again. Unmapping 200 MB costs some milliseconds of page-table work; released piece
    // by piece, on the threads that decoded them, it no longer waits for the end. A page
    // touched again after all is read anew from the file.
    void release(std::string_view done) const;

private:
    const char* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace rizuzez
