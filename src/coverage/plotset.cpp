// Set records of saved plots: checksums, format, checks, and keeping damaged sets aside.
// SPDX-License-Identifier: MIT
#include "coverage/plotset.h"

#include "coverage/plotfiles.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace rizuzez {
namespace fs = std::filesystem;

namespace {

// Every record must start with this exact line; parseSetRecord refuses any text whose first line
// differs from it.
constexpr std::string_view RecordHeader = "rizuzez plot set 1";
constexpr std::uint64_t FnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t FnvPrime = 0x100000001b3ULL;

// One 64-bit FNV-1a step per byte: the byte is XORed into h, then h is multiplied by the prime
// modulo 2^64. Passing in an earlier h continues a running checksum, so a file hashed in pieces
// gives the same value as the file hashed whole.
std::uint64_t fnvAdd(std::uint64_t h, std::string_view bytes) {
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= FnvPrime;
    }
    return h;
}

// Size and checksum of a file, read in pieces; nullopt when it cannot be read.
std::optional<SetMember> describeFile(const std::string& ext, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    SetMember m{ext, 0, FnvOffset};
    char piece[64 * 1024];
    // A short last read sets the fail state, but gcount still reports the bytes it got, so those
    // bytes are counted before the loop ends. A 100 KiB file gives reads of 65536 and 36864 bytes,
    // size 102400; a read of zero bytes changes nothing.
    while (in) {
        in.read(piece, sizeof piece);
        const auto n = static_cast<std::size_t>(in.gcount());
        m.size += n;
        m.checksum = fnvAdd(m.checksum, std::string_view(piece, n));
    }
    // Reaching the end of the file is not an error; only bad(), a failed read of the device,
    // throws the result away.
    if (in.bad()) {
        return std::nullopt;
    }
    return m;
}

bool present(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present, and any error
    // counts as absent.
    return fs::exists(fs::symlink_status(path, ec));
}

} // namespace

std::uint64_t setChecksum(std::string_view bytes) {
    return fnvAdd(FnvOffset, bytes);
}

SetMember describeMember(std::string ext, std::string_view bytes) {
    return {std::move(ext), bytes.size(), setChecksum(bytes)};
}

std::string formatSetRecord(const std::vector<SetMember>& members) {
    std::string out(RecordHeader);
    out += '\n';
    for (const SetMember& m : members) {
        char line[96];
        // Gives a line such as "dat 34560 0123456789abcdef". The checksum is zero-padded to 16 hex
        // digits, which is exactly what the parser's %16 width reads back.
        std::snprintf(line, sizeof line, " %" PRIu64 " %016" PRIx64 "\n", m.size, m.checksum);
        out += m.ext + line;
    }
    return out;
}

std::optional<std::vector<SetMember>> parseSetRecord(std::string_view text) {
    // Text shorter than the header line, including empty text, fails this comparison.
    if (text.substr(0, RecordHeader.size() + 1) != std::string(RecordHeader) + "\n") {
        return std::nullopt;
    }
    text.remove_prefix(RecordHeader.size() + 1);
    std::vector<SetMember> members;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return std::nullopt; // a record is written whole, its last line ended
        }
        const std::string line(text.substr(0, end));
        text.remove_prefix(end + 1);
        char ext[8] = {};
        SetMember m;
        int used = 0;
        // Three fields must convert and %n must equal the line length, so anything after the
        // checksum rejects the whole record.
        if (std::sscanf(line.c_str(), "%7s %" SCNu64 " %16" SCNx64 "%n", ext, &m.size, &m.checksum,
                        &used) != 3 ||
            static_cast<std::size_t>(used) != line.size()) {
            return std::nullopt;
        }
        m.ext = ext;
        members.push_back(m);
    }
    // A header with no member lines is not a record.
    if (members.empty()) {
        return std::nullopt;
    }
    return members;
}

PlotSetCheck checkPlotSet(const std::string& dataDir, const std::string& baseName) {
    PlotSetCheck check;
    // When the record file cannot be opened, the check stays Unrecorded with no strangers.
    std::ifstream in(dataPath(dataDir, baseName + ".set"), std::ios::binary);
    if (!in) {
        return check;
    }
    // At most 4096 bytes are read, and the text is cut to what was actually read before it is
    // parsed.
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    const std::optional<std::vector<SetMember>> record = parseSetRecord(text);
    if (!record) {
        return check;
    }
    // The set is Whole until a member disagrees; every member that disagrees is listed, not just
    // the first.
    check.state = PlotSetState::Whole;
    for (const SetMember& m : *record) {
        const std::string name = baseName + "." + m.ext;
        const std::optional<SetMember> now = describeFile(m.ext, dataPath(dataDir, name));
        // A missing or unreadable file counts as a difference, just as a changed size or checksum
        // does.
        if (!now || now->size != m.size || now->checksum != m.checksum) {
            check.state = PlotSetState::Mixed;
            check.strangers.push_back(name);
        }
    }
    return check;
}

bool plotSetIsDamaged(const std::string& dataDir, const std::string& baseName) {
    PlotTable table;
    const PlotFileStatus dat = readPlotTable(dataPath(dataDir, baseName + ".dat"), table);
    FurthestContact record;
    const PlotFileStatus max = readMaxRecord(dataPath(dataDir, baseName + ".max"), record);
    // Missing is not damage: only a file that exists but reads as anything other than Ok marks the
    // set damaged.
    const auto bad = [](PlotFileStatus s) {
        return s != PlotFileStatus::Ok && s != PlotFileStatus::Missing;
    };
    return bad(dat) || bad(max);
}

std::optional<std::string> movePlotSetAside(const std::string& dataDir, const std::string& baseName,
                                            const LocalDateTime& now, std::string& error) {
    static constexpr const char* Extensions[] = {"dat", "max", "hex", "set"};
    const std::string stem = baseName + ".damaged-" + formatDateTimeStamp(now);
    std::string aside = stem;
    // Tries the stamp name, then "-2", "-3" and so on, until none of the four files exists under
    // the candidate name, so no existing file is replaced.
    for (int n = 2;; ++n) {
        bool free = true;
        for (const char* ext : Extensions) {
            free = free && !present(dataPath(dataDir, aside + "." + ext));
        }
        if (free) {
            break;
        }
        aside = stem + "-" + std::to_string(n);
    }
    for (const char* ext : Extensions) {
        const std::string from = dataPath(dataDir, baseName + "." + ext);
        // Files the set lacks are skipped, and the .set record is moved last, after the data
        // files.
        if (!present(from)) {
            continue;
        }
        const std::string to = dataPath(dataDir, aside + "." + ext);
        // At the first rename that fails, the error is reported and the loop stops; files already
        // renamed are not moved back.
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            error =
                "cannot move the damaged " + from + " aside to " + to + ": " + std::strerror(errno);
            return std::nullopt;
        }
    }
    return aside;
}

} // namespace rizuzez
