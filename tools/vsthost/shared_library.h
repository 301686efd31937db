// A binary loaded as a host loads a plug-in module: an absolute path, its
// own symbols kept local, unloaded with the object. Loading the same binary
// twice shares one copy (the loader counts references).
#pragma once

#include <string>

namespace vst3host {

class SharedLibrary {
public:
    // Throws vst3host::Error when the file cannot be loaded.
    explicit SharedLibrary(const std::string& path);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    const std::string& path() const { return path_; }  // absolute
    // The platform's handle: the dlopen handle, or the HMODULE.
    void* handle() const { return handle_; }
    // An exported function by its undecorated name; null when absent.
    void* symbol(const char* name) const;

private:
    std::string path_;
    void* handle_ = nullptr;
};

}  // namespace vst3host
