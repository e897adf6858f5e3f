// Fuzzes the telnet filter with arbitrary bytes cut into arbitrary chunks.
//
// Input: the fuzzer's cut points come from the end of the input, the bytes from the rest.
// Beyond the sanitizers, checks that the data and the replies do not depend on where the
// chunks were cut, that input without the byte 255 passes unchanged, that the data is never
// longer than the input, and that a 255 in the data only ever comes from IAC IAC.
// SPDX-License-Identifier: MIT
#include "feed/telnet.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace rizuzez;
using namespace rizuzez::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::size_t> cuts;
    const int pieces = in.ConsumeIntegralInRange(0, 16);
    for (int i = 0; i < pieces; ++i) {
        cuts.push_back(in.ConsumeIntegral<std::uint16_t>());
    }
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    TelnetFilter whole;
    std::string wholeReplies;
    const std::string wholeData(whole.filter(bytes, wholeReplies));

    TelnetFilter chunked;
    std::string chunkedData, chunkedReplies;
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        cut = std::min(bytes.size(), at + cut % 64);
        chunkedData += chunked.filter(std::string_view(bytes).substr(at, cut - at), chunkedReplies);
        at = cut;
    }
    chunkedData += chunked.filter(std::string_view(bytes).substr(at), chunkedReplies);

    countFeedChunks(cuts.size() + 2);
    require(chunkedData == wholeData);
    require(chunkedReplies == wholeReplies);
    require(wholeData.size() <= bytes.size());
    const auto iac = static_cast<char>(TelnetFilter::IAC);
    if (bytes.find(iac) == std::string::npos) {
        require(wholeData == bytes);
        require(wholeReplies.empty());
    }
    // Each 255 handed on needs two in the input.
    require(2 * std::count(wholeData.begin(), wholeData.end(), iac) <=
            std::count(bytes.begin(), bytes.end(), iac));
    return 0;
}
