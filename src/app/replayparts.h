// Decoding a recorded file in parts side by side, with the very result of one pass over it.
// SPDX-License-Identifier: MIT
#pragma once

#include "feed/decoder.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rizuzez {

// Start offsets of at most `parts` pieces of `text`: the first is 0, every other lies just
// after a line break (CR or LF) at or after its share of the text, so that no line is cut.
// Fewer pieces where breaks run out.
std::vector<std::size_t> pieceStarts(std::string_view text, int parts);

// Decodes `text` (a whole recorded file) into `decoder` (its table, furthest contact, counters
// and ignored log) exactly as decoder.processChunk over it and then flushPendingLine would,
// using up to `parts` threads. The decoder must have no pending text and no sink. Each piece
// is decoded into a copy of the starting coverage by a decoder of the same settings; the
// copies are then merged in input order (an equal distance keeps the earlier position),
// counters added, and the pieces' logs, kept in temporary files, appended to the log in input
// order, in whole lines, so that the log's bound cuts it into files where one pass would.
// progress(bytes decoded so far) runs on the calling thread. Returns false with `error` set
// when no temporary file can be had for a log; the coverage is then left as it was.
// decoded(stretch), where given, runs on the decoding thread with each stretch of `text` it
// is done with: nothing reads those bytes again.
bool decodeInParts(std::string_view text, Decoder& decoder, int parts,
                   const std::function<void(std::size_t)>& progress, std::string& error,
                   const std::function<void(std::string_view)>& decoded = {});

} // namespace rizuzez
