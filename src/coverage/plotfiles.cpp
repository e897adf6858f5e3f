// Saving and loading of plot files with atomic replacement and damage checks.
// SPDX-License-Identifier: MIT
#include "coverage/plotfiles.h"

#include "coverage/plotset.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rizuzez {
namespace fs = std::filesystem;

namespace {

bool fileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace

std::string plotFilePrefix(std::string_view mode, const LocalDateTime& now) {
    if (mode == "date") {
        return "rizuzez1." + formatDate(now) + ".";
    }
    if (mode == "time") {
        return "rizuzez1." + formatDateTimeStamp(now) + ".";
    }
    return "rizuzez1.";
}

std::string dataPath(const std::string& dataDir, const std::string& name) {
    return (fs::path(dataDir) / name).string();
}

namespace {

// Writes bytes to an open file, flushes it to the disk and closes it. 0, or the error number
// of the first failure: a full disk shows at the write, or on some file systems only at the
// flush or the close.
int writeAndClose(int fd, std::string_view bytes) {
    int err = 0;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && err == 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (err == 0 && ::fsync(fd) != 0) {
        err = errno;
    }
    if (::close(fd) != 0 && err == 0) {
        err = errno;
    }
    return err;
}

// Writes bytes to the fixed temporary name of a set member or marker ("NAME.ext.tmp", which
// the recovery looks for) and flushes it. Whatever stands at that name (a stale temporary,
// or a link, pipe or folder put there) is removed first or makes the write fail; it is never
// followed or written through. 0, or the error number of the first failure (with the
// temporary removed).
int writeTemporary(const std::string& tmp, std::string_view bytes) {
    if (::unlink(tmp.c_str()) != 0 && errno != ENOENT) {
        return errno; // a folder ("Is a directory"), or a folder that takes no changes
    }
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno;
    }
    const int err = writeAndClose(fd, bytes);
    if (err != 0) {
        ::unlink(tmp.c_str());
    }
    return err;
}

// Creates a new file beside path under a name nobody can foresee ("NAME.tmp-" and 16 random
// hexadecimal digits), exclusively, so that nothing put in a shared folder beforehand is
// followed. The descriptor, or -1 with errno set.
int createUnforeseeable(const std::string& path, std::string& tmp) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::uint64_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            return -1;
        }
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".tmp-%016" PRIx64, random);
        tmp = path + suffix;
        const int fd =
            ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1; // errno is EEXIST
}

// Makes the renames in a folder durable; a failure only weakens that, so it is not reported.
void syncFolderOf(const std::string& path) {
    const std::string dir = fs::path(path).parent_path().string();
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string temporaryFor(const std::string& path) {
    return path + ".tmp";
}

} // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes) {
    std::string tmp;
    const int fd = createUnforeseeable(path, tmp);
    if (fd < 0) {
        return false;
    }
    if (const int err = writeAndClose(fd, bytes); err != 0) {
        ::unlink(tmp.c_str());
        errno = err;
        return false;
    }
    // rename replaces whatever is at path, a link included, and never follows it.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        const int reason = errno; // kept for the caller's message
        ::unlink(tmp.c_str());
        errno = reason;
        return false;
    }
    syncFolderOf(path);
    return true;
}

namespace {

constexpr const char* SetExtensions[] = {"dat", "max", "hex"};

std::string commitMarkerFor(const std::string& dataDir, const std::string& baseName) {
    return dataPath(dataDir, baseName + ".commit");
}

std::string setRecordFor(const std::string& dataDir, const std::string& baseName) {
    return dataPath(dataDir, baseName + ".set");
}

// The first `limit` bytes of a file (all of a set member or a marker); nullopt when it cannot
// be opened or read, which is not the same as an empty file.
std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit = 64 * 1024) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return text;
}

// A regular file itself, not a link to one.
bool isPlainFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool matchesMember(const std::string& path, const SetMember& member) {
    if (!isPlainFile(path)) {
        return false;
    }
    const std::optional<std::string> bytes = readSmallFile(path);
    return bytes && bytes->size() == member.size && setChecksum(*bytes) == member.checksum;
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string reason(int err) {
    return std::strerror(err);
}

// An older version's marker is empty and records nothing: every temporary present is taken
// as its save's, and the set's record, which no longer describes the set, goes.
void completeUnrecordedSave(const std::string& dataDir, const std::string& baseName,
                            const std::string& marker) {
    for (const char* ext : SetExtensions) {
        const std::string path = dataPath(dataDir, baseName + "." + ext);
        const std::string tmp = temporaryFor(path);
        if (isPlainFile(tmp)) {
            std::rename(tmp.c_str(), path.c_str());
        }
    }
    syncFolderOf(marker);
    std::remove(marker.c_str());
    std::remove(setRecordFor(dataDir, baseName).c_str());
    syncFolderOf(marker);
}

} // namespace

bool completeInterruptedSave(const std::string& dataDir, const std::string& baseName) {
    const std::string marker = commitMarkerFor(dataDir, baseName);
    if (!fileExists(marker)) {
        return false;
    }
    // A marker that cannot be read (gone meanwhile, or not readable by this user) is not taken
    // for an older version's empty one: nothing is touched.
    const std::optional<std::string> text = readSmallFile(marker);
    if (!text) {
        return false;
    }
    if (text->empty()) {
        completeUnrecordedSave(dataDir, baseName, marker);
        return true;
    }
    // The marker holds the record of the save it commits: a temporary that does not match it
    // is not this save's and is removed.
    const std::optional<std::vector<SetMember>> record = parseSetRecord(*text);
    const auto known = [](const SetMember& m) {
        return std::find(std::begin(SetExtensions), std::end(SetExtensions), m.ext) !=
               std::end(SetExtensions);
    };
    if (!record || !std::all_of(record->begin(), record->end(), known)) {
        return false; // not a marker this program writes: left for the operator
    }
    bool inPlace = true;
    for (const SetMember& m : *record) {
        const std::string path = dataPath(dataDir, baseName + "." + m.ext);
        const std::string tmp = temporaryFor(path);
        if (isPlainFile(tmp)) {
            if (!matchesMember(tmp, m)) {
                ::unlink(tmp.c_str());
            } else if (std::rename(tmp.c_str(), path.c_str()) != 0) {
                inPlace = false; // the temporary stays for the next attempt
                continue;
            }
        }
        inPlace = inPlace && matchesMember(path, m);
    }
    syncFolderOf(marker);
    // Only a set whose every member is in place gets its record; otherwise the marker (and the
    // temporaries it names) wait for the next load or save.
    if (!inPlace) {
        return false;
    }
    std::rename(marker.c_str(), setRecordFor(dataDir, baseName).c_str());
    syncFolderOf(marker);
    return true;
}

std::vector<std::string> tidyInterruptedSaves(const std::string& dataDir) {
    std::vector<std::string> markers, completed;
    std::vector<std::pair<std::string, std::string>> leftovers; // path, base name
    std::error_code ec;
    for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("rizuzez1", 0) != 0) {
            continue;
        }
        if (endsWith(name, ".commit")) {
            markers.push_back(name.substr(0, name.size() - 7));
        } else if (endsWith(name, ".dat.tmp") || endsWith(name, ".max.tmp") ||
                   endsWith(name, ".hex.tmp")) {
            leftovers.emplace_back(it->path().string(), name.substr(0, name.size() - 8));
        } else if (endsWith(name, ".commit.tmp")) {
            leftovers.emplace_back(it->path().string(), std::string());
        }
    }
    for (const std::string& base : markers) {
        if (completeInterruptedSave(dataDir, base)) {
            completed.push_back(base);
        }
    }
    // What is left never reached a commit point: the set it belonged to is the old one. The
    // temporaries of a save whose marker is still there are that save's and stay.
    for (const auto& [path, base] : leftovers) {
        if (base.empty() || !fileExists(commitMarkerFor(dataDir, base))) {
            ::unlink(path.c_str());
        }
    }
    return completed;
}

SaveResult savePlotFiles(const Coverage& coverage, const std::string& dataDir,
                         std::string_view mode, const LocalDateTime& now) {
    const std::string prefix = plotFilePrefix(mode, now);
    return savePlotSet(coverage, dataDir, prefix.substr(0, prefix.size() - 1), now);
}

SaveResult savePlotSet(const Coverage& coverage, const std::string& dataDir,
                       const std::string& baseName, const LocalDateTime& now) {
    const std::string prefix = baseName + ".";
    tidyInterruptedSaves(dataDir);
    completeInterruptedSave(dataDir, baseName);

    struct Member {
        const char* ext;
        std::string path;
        std::string_view bytes;
    };
    const std::string hex = coverage.texts.modeSId + "\r\n";
    const Member set[] = {
        {"dat", dataPath(dataDir, prefix + "dat"),
         std::string_view(reinterpret_cast<const char*>(&coverage.table), PlotTableBytes)},
        {"max", dataPath(dataDir, prefix + "max"),
         std::string_view(reinterpret_cast<const char*>(&coverage.furthest), FurthestContactBytes)},
        {"hex", dataPath(dataDir, prefix + "hex"), hex},
    };
    const std::string marker = commitMarkerFor(dataDir, baseName);
    const std::string markerTmp = temporaryFor(marker);
    SaveResult result;
    // Before the commit point every failure leaves the old set as it was.
    const auto fail = [&](std::string why) {
        for (const Member& m : set) {
            ::unlink(temporaryFor(m.path).c_str());
            result.failed.push_back(m.path);
        }
        ::unlink(markerTmp.c_str());
        result.error = std::move(why);
        return result;
    };

    std::vector<SetMember> record;
    for (const Member& m : set) {
        const std::string tmp = temporaryFor(m.path);
        if (const int err = writeTemporary(tmp, m.bytes); err != 0) {
            return fail("cannot write " + tmp + ": " + reason(err));
        }
        record.push_back(describeMember(m.ext, m.bytes));
    }
    // A damaged set in the way is kept under another name, never overwritten.
    if (plotSetIsDamaged(dataDir, baseName)) {
        std::string why;
        const std::optional<std::string> aside = movePlotSetAside(dataDir, baseName, now, why);
        if (!aside) {
            return fail(why);
        }
        result.movedAside = dataPath(dataDir, *aside);
    }
    // The commit point: the marker, holding the record, appears whole by a rename.
    if (const int err = writeTemporary(markerTmp, formatSetRecord(record)); err != 0) {
        return fail("cannot write " + markerTmp + ": " + reason(err));
    }
    if (std::rename(markerTmp.c_str(), marker.c_str()) != 0) {
        return fail("cannot commit the save with " + marker + ": " + reason(errno));
    }
    syncFolderOf(marker);

    // Committed: a rename that fails now is finished by the next load or save of the set.
    for (const Member& m : set) {
        if (std::rename(temporaryFor(m.path).c_str(), m.path.c_str()) != 0) {
            result.error = "cannot move " + temporaryFor(m.path) + " into place (" + reason(errno) +
                           "); the next load or save finishes the save";
            result.failed.push_back(m.path);
        } else {
            result.written.push_back(m.path);
        }
    }
    syncFolderOf(marker);
    if (result.failed.empty()) {
        std::rename(marker.c_str(), setRecordFor(dataDir, baseName).c_str());
        syncFolderOf(marker);
    }
    return result;
}

bool tableIsSound(const PlotTable& table) {
    for (const auto& band : table) {
        for (const auto& cell : band) {
            if (!std::isfinite(cell.distance) || cell.distance < 0.0 || !std::isfinite(cell.lat) ||
                !std::isfinite(cell.lon)) {
                return false;
            }
        }
    }
    return true;
}

bool recordIsSound(const FurthestContact& r) {
    return std::isfinite(r.distance) && r.distance >= 0.0 && std::isfinite(r.track) &&
           std::isfinite(r.lat) && std::isfinite(r.lon) && std::isfinite(r.altitude);
}

namespace {

template <class Record>
PlotFileStatus readRecord(const std::string& path, Record& out, bool (*sound)(const Record&)) {
    if (!fileExists(path)) {
        return PlotFileStatus::Missing;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return PlotFileStatus::Unreadable;
    }
    Record tmp;
    in.read(reinterpret_cast<char*>(&tmp), sizeof(Record));
    if (in.gcount() != static_cast<std::streamsize>(sizeof(Record))) {
        return in.bad() ? PlotFileStatus::Unreadable : PlotFileStatus::Short;
    }
    if (!sound(tmp)) {
        return PlotFileStatus::Damaged;
    }
    std::memcpy(&out, &tmp, sizeof(Record));
    return PlotFileStatus::Ok;
}

} // namespace

PlotFileStatus readPlotTable(const std::string& path, PlotTable& out) {
    return readRecord<PlotTable>(path, out, &tableIsSound);
}

PlotFileStatus readMaxRecord(const std::string& path, FurthestContact& out) {
    return readRecord<FurthestContact>(path, out, &recordIsSound);
}

PlotFileStatus readModeSId(const std::string& path, std::string& out) {
    if (!fileExists(path)) {
        return PlotFileStatus::Missing;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return PlotFileStatus::Unreadable;
    }
    std::string line;
    char c;
    while (line.size() < 4096 && in.get(c) && c != '\r' && c != '\n') {
        line.push_back(c);
    }
    if (in.bad()) {
        return PlotFileStatus::Unreadable;
    }
    out = std::move(line);
    return PlotFileStatus::Ok;
}

void showLoadedContact(const FurthestContact& m, ContactTexts& t, char sep) {
    t.lat = formatContactNumber("%6.2f", m.lat, sep);
    t.lon = formatContactNumber("%7.2f", m.lon, sep);
    t.altitude = formatContactNumber("%5.0f", m.altitude, sep);
    t.distance = formatContactNumber("%5.1f", m.distance, sep);
    t.track = formatContactNumber("%5.1f", m.track, sep);
}

LoadResult loadPlotFiles(Coverage& coverage, const std::string& dataDir, std::string_view mode,
                         PlotFileQuestions& questions, char decimalSeparator, FolderAccess access) {
    LoadResult result;
    std::string base;
    if (!mode.empty()) {
        const std::optional<std::string> chosen = questions.choosePlotFile(dataDir);
        if (!chosen) {
            return result;
        }
        base = fs::path(*chosen).filename().string();
        if (const auto pos = base.find(".max"); pos != std::string::npos) {
            base.erase(pos, 4);
        }
    } else {
        base = "rizuzez1";
    }
    result.baseName = base;
    const std::vector<std::string> completed =
        access == FolderAccess::Owner ? tidyInterruptedSaves(dataDir) : std::vector<std::string>{};
    result.completedInterruptedSave =
        std::find(completed.begin(), completed.end(), base) != completed.end();

    const std::string datPath = dataPath(dataDir, base + ".dat");
    if (!fileExists(datPath)) {
        return result;
    }
    if (mode.empty() && !questions.confirmReload()) {
        result.declined = true;
        return result;
    }
    result.found = true;
    const PlotSetCheck set = checkPlotSet(dataDir, base);
    result.mixedSet = set.state == PlotSetState::Mixed;
    result.strangers = set.strangers;

    PlotTable table;
    const PlotFileStatus dat = readPlotTable(datPath, table);
    if (dat == PlotFileStatus::Ok) {
        coverage.table = table;
        result.datLoaded = true;
    } else {
        result.datDamaged = true;
    }

    const std::string maxPath = dataPath(dataDir, base + ".max");
    if (fileExists(maxPath)) {
        FurthestContact record;
        if (readMaxRecord(maxPath, record) == PlotFileStatus::Ok) {
            coverage.furthest = record;
            result.maxLoaded = true;
        } else {
            result.maxDamaged = true;
        }
        showLoadedContact(coverage.furthest, coverage.texts, decimalSeparator);
    }

    result.hexLoaded =
        readModeSId(dataPath(dataDir, base + ".hex"), coverage.texts.modeSId) == PlotFileStatus::Ok;
    return result;
}

} // namespace rizuzez
