/*
 * Wraps the platform loader. Loading uses LoadLibraryA or dlopen, lookup uses GetProcAddress or
 * dlsym, and the destructor unloads. A failed load throws Error with the platform's reason and the
 * path as the caller gave it.
 */
#include "shared_library.h"

#include <filesystem>
#include <system_error>

#include "vst3_error.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vst3host {

SharedLibrary::SharedLibrary(const std::string& path) {
    std::error_code ec;
    // An absolute path, so that the loader does not search its library path
    // for a bare file name.
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    // When absolute fails, the path is kept exactly as given.
    path_ = ec ? path : full.string();
#if defined(_WIN32)
    handle_ = reinterpret_cast<void*>(LoadLibraryA(path_.c_str()));
    if (!handle_)
        throw Error(path + " cannot be loaded (LoadLibraryA error " +
                    std::to_string(GetLastError()) + ")");
#else
    // RTLD_NOW resolves every undefined symbol now, so a missing dependency fails here rather than
    // at a later call. RTLD_LOCAL keeps the library's symbols from resolving those of libraries
    // loaded afterwards.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        throw Error(path + " cannot be loaded (" + (why ? why : "unknown") + ")");
    }
#endif
}

// handle_ is never null here, because the constructor throws on a failed load.
SharedLibrary::~SharedLibrary() {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

void* SharedLibrary::symbol(const char* name) const {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

}  // namespace vst3host
