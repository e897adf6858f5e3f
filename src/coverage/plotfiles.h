// Plot files: the coverage table (.dat), furthest contact (.max) and its Mode-S ID (.hex).
// SPDX-License-Identifier: MIT
#pragma once

#include "base/clock.h"
#include "coverage/plotdata.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rizuzez {

// The two questions a load may ask. The window answers with message boxes and its file
// dialog, the headless tool from its options, the tests from a table.
class PlotFileQuestions {
public:
    virtual ~PlotFileQuestions() = default;
    // "Do you want to reload the last saved radar plot?" (caption "rizuzez1", Yes/No).
    virtual bool confirmReload() = 0;
    // The open dialog for "*.max" files starting in dataDir; nullopt when cancelled.
    virtual std::optional<std::string> choosePlotFile(const std::string& dataDir) = 0;
};

// Base name prefix, ending with the dot: "rizuzez1." for an empty mode,
// "rizuzez1.yyyy-mm-dd." for "date", "rizuzez1.yyyy-mm-dd.hh-nn." for "time".
std::string plotFilePrefix(std::string_view mode, const LocalDateTime& now);

// Joins the data folder (with or without its trailing separator) and a file name.
std::string dataPath(const std::string& dataDir, const std::string& name);

struct SaveResult {
    std::vector<std::string> written; // full paths
    std::vector<std::string> failed;  // full paths not written (their old files kept)
    // Why the save failed, with the system's reason ("cannot write .../rizuzez1.max.tmp: No
    // space left on device"); empty when the set was saved.
    std::string error;
    // A damaged set that stood in the way was moved aside to this base path (".dat", ".max",
    // ".hex" and ".set" follow); empty when there was none.
    std::string movedAside;
    bool saved() const { return error.empty(); }
};

// Writes the three files as one set, all or nothing, even when the disk is full, the process
// is killed or the machine loses power at any moment:
//  1. each new file is written to "NAME.ext.tmp" beside its final name and flushed; if any
//     cannot be written whole, the temporaries are removed and the save fails with the
//     system's reason, the old set untouched;
//  2. an existing set of that name that is damaged (plotSetIsDamaged) is moved aside
//     (movePlotSetAside), never overwritten;
//  3. the commit point: the set's record (sizes and checksums, see plotset.h) is written to
//     "BASE.commit.tmp", flushed and renamed to "BASE.commit", the folder flushed;
//  4. the temporaries are renamed over the old files (.dat, .max, .hex), the folder flushed;
//  5. the marker becomes the set's record "BASE.set".
// Killed before 3, the old set stays as it was (stray temporaries are removed by the next
// save or load); killed after 3, the next load or save of that folder completes the new set
// (completeInterruptedSave) before reading or writing anything. Each single file is complete
// at every moment.
SaveResult savePlotFiles(const Coverage& coverage, const std::string& dataDir,
                         std::string_view mode, const LocalDateTime& now);
// The same for a set of any base name ("BASE.dat", ".max", ".hex" in dataDir); now names a
// damaged set moved aside.
SaveResult savePlotSet(const Coverage& coverage, const std::string& dataDir,
                       const std::string& baseName, const LocalDateTime& now);

// Finishes a save of the set BASE ("rizuzez1", "rizuzez1.2011-05-06") that was interrupted
// after its commit point: the temporaries still present that match the marker's record are
// renamed into place (those that do not are removed), and once every member is in place the
// marker becomes the set's record. True when the save was finished. A member that cannot be
// put in place (a rename refused) leaves the marker and its temporary for the next attempt.
// Without a marker, or with one that cannot be read, nothing is touched. Only the program
// holding the folder's lock (see app/datadirlock.h) may call it: it removes files.
bool completeInterruptedSave(const std::string& dataDir, const std::string& baseName);

// Completes every interrupted save in dataDir and removes the temporaries of saves that never
// reached their commit point (those of a save whose marker stays are kept). Returns the base
// names completed. loadPlotFiles (as owner) and savePlotFiles call it first; the caller holds
// the folder's lock.
std::vector<std::string> tidyInterruptedSaves(const std::string& dataDir);

struct LoadResult {
    std::string baseName;                  // empty when nothing was looked for (dialog cancelled)
    bool completedInterruptedSave = false; // a save killed after its commit was finished first
    bool found = false;    // the .dat exists (and, for the default plot, Yes was answered)
    bool declined = false; // the reload question was answered No
    bool datLoaded = false;
    bool datDamaged = false; // short, unreadable, or holding NaN, infinity or a negative distance
    bool maxLoaded = false;
    bool maxDamaged = false;
    bool hexLoaded = false;
    // The files differ from the record of their last save (see checkPlotSet): not one save.
    bool mixedSet = false;
    std::vector<std::string> strangers; // the file names that differ
};

// How a load treats the folder it reads. The owner (holding the folder's lock) first
// finishes interrupted saves and removes stray temporaries; a reader of a folder that may be
// another program's takes the files as they are and changes nothing.
enum class FolderAccess { Owner, Reader };

// Loads a plot: the default one after confirmReload (empty mode) or one chosen in the dialog
// (any other mode; only the name counts, the files are looked for in dataDir). A damaged .dat
// or .max is skipped as an unreadable one is; the table is never half-replaced.
LoadResult loadPlotFiles(Coverage& coverage, const std::string& dataDir, std::string_view mode,
                         PlotFileQuestions& questions, char decimalSeparator = '.',
                         FolderAccess access = FolderAccess::Owner);

// Reading and checking of single files, shared with the headless tool's info command.
enum class PlotFileStatus { Ok, Missing, Unreadable, Short, Damaged };
PlotFileStatus readPlotTable(const std::string& path, PlotTable& out);
PlotFileStatus readMaxRecord(const std::string& path, FurthestContact& out);
// The Mode-S ID of a .hex: its first line without the line break, at most 4096 characters.
// Ok, Missing (no such regular file) or Unreadable; out is set only when Ok.
PlotFileStatus readModeSId(const std::string& path, std::string& out);
bool tableIsSound(const PlotTable& table);
bool recordIsSound(const FurthestContact& record);

// Writes bytes to path through a temporary file and a rename; false on any failure (errno
// says why), in which case the old file is untouched and no temporary is left. The temporary
// has an unforeseeable name beside path and is created exclusively, so that a link, pipe or
// folder put in a shared folder beforehand is never followed; a link at path itself is
// replaced by the file, not followed.
bool writeFileAtomically(const std::string& path, std::string_view bytes);

// The boxes' texts after a load: "%6.2f", "%7.2f", "%5.0f", "%5.1f", "%5.1f", "." as mark.
void showLoadedContact(const FurthestContact& record, ContactTexts& texts, char decimalSeparator);

} // namespace rizuzez
