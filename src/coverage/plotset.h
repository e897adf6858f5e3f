// The record that ties the three files of a saved plot set together, and what is read from it.
// SPDX-License-Identifier: MIT
#pragma once

#include "base/clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rizuzez {

// One member of a set as saved: its extension ("dat", "max", "hex"), size and checksum.
struct SetMember {
    std::string ext;
    std::uint64_t size = 0;
    std::uint64_t checksum = 0;
};

// The record "BASE.set" beside a set's three files (and, while a save is under way, the commit
// marker "BASE.commit"): text lines
//     rizuzez plot set 1
//     dat 34560 0123456789abcdef
//     max 40 ...
//     hex 8 ...
// giving each file's size in bytes and its 64-bit FNV-1a checksum in hexadecimal. The three
// files keep their formats; the record is what says they come from one save.
std::uint64_t setChecksum(std::string_view bytes);
std::string formatSetRecord(const std::vector<SetMember>& members);
// nullopt for anything but a complete record (an empty marker of an older save included).
std::optional<std::vector<SetMember>> parseSetRecord(std::string_view text);
SetMember describeMember(std::string ext, std::string_view bytes);

enum class PlotSetState {
    Whole,      // every file as the record of the last save says
    Mixed,      // a file differs from the record: not one save
    Unrecorded, // no record (a set saved by an older version, or no set at all)
};

struct PlotSetCheck {
    PlotSetState state = PlotSetState::Unrecorded;
    std::vector<std::string> strangers; // file names that differ from the record, or are missing
};

// Compares the set BASE in dataDir with its record.
PlotSetCheck checkPlotSet(const std::string& dataDir, const std::string& baseName);

// Whether the set BASE has a .dat or .max that exists but cannot be loaded (short, unreadable,
// or holding values no save writes): such a set is never overwritten.
bool plotSetIsDamaged(const std::string& dataDir, const std::string& baseName);

// Moves every file of the set BASE (.dat, .max, .hex, .set) to "BASE.damaged-yyyy-mm-dd.hh-nn"
// (with "-2", "-3", ... when that is taken) in the same folder. Returns the new base name, or
// nullopt with `error` set when a file could not be moved (those moved stay moved; nothing is
// ever deleted).
std::optional<std::string> movePlotSetAside(const std::string& dataDir, const std::string& baseName,
                                            const LocalDateTime& now, std::string& error);

} // namespace rizuzez
