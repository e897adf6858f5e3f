// Fuzzes the blacklist: arbitrary bytes as the file, and the IDs asked about it.
//
// Input: the front is the blacklist file, the last bytes are IDs (lengths chosen by the
// fuzzer). Beyond the sanitizers, checks that the index answers every ID, and every window of
// the text, exactly as a search of the text does.
// SPDX-License-Identifier: MIT
#include "app/blacklist.h"
#include "feed/blacklistindex.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace rizuzez;
using namespace rizuzez::fuzzing;

namespace {

void check(const BlacklistIndex& index, const std::string& id) {
    require(index.contains(id) == (index.text().find(id) != std::string::npos));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::string> ids;
    const int asked = in.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < asked; ++i) {
        ids.push_back(in.ConsumeRandomLengthString(12));
    }
    const std::string file = in.ConsumeRemainingBytesAsString();
    const BlacklistIndex index(blacklistTextFrom(file));
    for (const std::string& id : ids) {
        check(index, id);
    }
    // Every six-byte window of the text is in it; one byte changed, it may not be. (The
    // first 256 windows: each check searches the whole text.)
    const std::string& text = index.text();
    for (std::size_t i = 0; i + 6 <= text.size() && i < 256; ++i) {
        std::string window = text.substr(i, 6);
        check(index, window);
        window[i % 6] = static_cast<char>(window[i % 6] ^ 0x20);
        check(index, window);
    }
    return 0;
}
