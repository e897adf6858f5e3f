# Writes OUT, a C++ source defining webAssets() from LIST, a file of "url-path|file" lines.
# Run with cmake -P at build time, so an edited page file is built in again.
# SPDX-License-Identifier: MIT
set(decls "")
set(table "")
set(i 0)
file(STRINGS "${LIST}" pairs)
foreach(pair IN LISTS pairs)
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 url)
  list(GET parts 1 file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR size "${len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND decls "const char asset${i}[] = {${bytes} 0};\n")
  string(APPEND table "        {\"${url}\", std::string_view(asset${i}, ${size})},\n")
  math(EXPR i "${i} + 1")
endforeach()
file(WRITE "${OUT}.tmp" "// Generated from the page's files and Leaflet; not edited by hand.
#include \"web/assets.h\"

namespace rizuzez {
namespace {
${decls}} // namespace

const std::vector<WebAsset>& webAssets() {
    static const std::vector<WebAsset> assets = {
${table}    };
    return assets;
}

} // namespace rizuzez
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
