// Decoding a recorded file in parts side by side, with the very result of one pass over it.
// SPDX-License-Identifier: MIT
#pragma once

#include "feed/decoder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rizuzez {

// Start offsets of at most `parts` pieces of the first `size` bytes of the open file `fd`:
// the first is 0, every other lies just after a line break (CR or LF) at or after its share
// of the file, so that no line is cut. Fewer pieces where breaks run out; empty on a read
// error.
std::vector<std::int64_t> pieceStarts(int fd, std::int64_t size, int parts);

// Decodes the bytes [0, size) of the regular file `fd` into `decoder` (its table, furthest
// contact, counters and ignored log) exactly as decoder.processChunk over the whole file and
// then flushPendingLine would, using up to `parts` threads. The decoder must have no pending
// text and no sink. Each piece is decoded into a copy of the starting coverage by a decoder of
// the same settings; the copies are then merged in input order (an equal distance keeps the
// earlier position), counters added, and the pieces' logs, kept in temporary files, appended
// to the log in input order. progress(bytes decoded so far) runs on the calling thread.
// Returns false with `error` set on a read error; the coverage is then left as it was.
bool decodeFileInParts(int fd, std::int64_t size, Decoder& decoder, int parts,
                       const std::function<void(std::int64_t)>& progress, std::string& error);

} // namespace rizuzez
