// Finds and loads the modules beside the installed programs.
// SPDX-License-Identifier: MIT
#include "base/module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace rizuzez {

std::string modulePath(const std::string& fileName) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path folder = ec ? std::filesystem::path(".") : self.parent_path();
    return (folder / RIZUZEZ_MODULE_DIR_FROM_PROGRAM / fileName).lexically_normal().string();
}

void* moduleEntry(const std::string& fileName, const char* entry) {
    const std::string path = modulePath(fileName);
    const auto failure = [&path](std::string reason) {
        // The loader's messages start with the path again.
        if (reason.starts_with(path + ": ")) {
            reason.erase(0, path.size() + 2);
        }
        return ModuleLoadError(path + ": " + reason);
    };
    // RTLD_LOCAL: the module's symbols stay its own. Never closed: what it creates lives as
    // long as the process (a second dlopen of the same path only counts up).
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        throw failure(dlerror());
    }
    void* address = dlsym(module, entry);
    if (address == nullptr) {
        const std::string reason = dlerror();
        dlclose(module);
        throw failure(reason);
    }
    return address;
}

} // namespace rizuzez
