// Shared modules loaded only when a command needs them (the toolkit, the web server), so that
// every other command starts without resolving their libraries.
// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>

namespace rizuzez {

// Why a module could not be used; what() is "PATH: REASON" (the loader's reason).
struct ModuleLoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The path of the module named fileName in the modules folder (lib/<multiarch>/rizuzez),
// found from the folder of the running program (its real path, /proc/self/exe): the build
// tree mirrors the installed layout, so both work.
std::string modulePath(const std::string& fileName);

// The address of the function entry in module fileName, loaded on the first call and kept for
// the life of the process. ModuleLoadError when the module is missing, damaged or lacks entry.
void* moduleEntry(const std::string& fileName, const char* entry);

} // namespace rizuzez
