// An empty store of remembered values for one test (or one fuzzing or
// benchmark run), never the user's own: on Linux a fresh temporary
// directory as XDG_CONFIG_HOME for the file-backed store, under Wine the
// maker's key emptied in the prefix's registry. Values are seen and planted
// through the platform's registry operations, as another tool would: the
// registry itself under Wine, the file-backed store's own operations (a
// second copy of them, in this process) on Linux.
//
// Free of the test framework, so that the fuzz targets and the benchmarks
// share it; the file-backed operations come from vt_core on Linux, the
// registry from advapi32 on Windows.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/registry_api.h"

#if !defined(_WIN32)
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#endif

namespace testhost {

inline constexpr char kMakerPath[] = "Software\\Vantorel";
inline constexpr char kApplicationPath[] = "Software\\Vantorel\\com.vantorel.Tardimark";

inline std::uint32_t BitsOf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class IsolatedStore {
public:
#if defined(_WIN32)
    explicit IsolatedStore(const char* = nullptr) { RegDeleteTreeA(HKEY_CURRENT_USER, kMakerPath); }
    ~IsolatedStore() { RegDeleteTreeA(HKEY_CURRENT_USER, kMakerPath); }
#else
    // Throws when no directory can be made or XDG_CONFIG_HOME cannot be set:
    // going on would read and write the user's own settings.
    explicit IsolatedStore(const char* prefix = "vt-store") {
        const std::filesystem::path parent = std::filesystem::temp_directory_path();
        std::string pattern = (parent / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(),
                                    "no temporary store directory in " + parent.string());
        root_ = pattern;
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) saved_ = old;
        if (setenv("XDG_CONFIG_HOME", root_.c_str(), 1) != 0) {
            const int error = errno;
            Remove();
            throw std::system_error(error, std::generic_category(), "XDG_CONFIG_HOME not set");
        }
    }
    ~IsolatedStore() {
        if (saved_) {
            setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        Remove();
    }

    // The configuration directory: HKCU\Software.
    const std::filesystem::path& Root() const { return root_; }
    // The application key's directory.
    std::filesystem::path Dir() const { return root_ / "Vantorel" / "com.vantorel.Tardimark"; }
#endif
    IsolatedStore(const IsolatedStore&) = delete;
    IsolatedStore& operator=(const IsolatedStore&) = delete;

    static bool KeyExists(const char* path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    static bool MakerKeyExists() { return KeyExists(kMakerPath); }

    // Stores a value raw, bypassing the stored defaults; false when the key
    // cannot be made or the value not set.
    static bool Plant(const char* name, DWORD type, const std::vector<BYTE>& data) {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kApplicationPath, 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return false;
        const LONG status =
            RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
        RegCloseKey(key);
        return status == ERROR_SUCCESS;
    }

    // A float's bit pattern as a REG_DWORD, as the stored defaults write it;
    // nothing is reported when it cannot be stored.
    static void Seed(const char* name, float value) {
        Plant(name, REG_DWORD, DwordBytes(BitsOf(value)));
    }

    // A REG_DWORD's data: the number, least significant byte first.
    static std::vector<BYTE> DwordBytes(std::uint32_t v) {
        return {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                static_cast<BYTE>(v >> 24)};
    }

    struct Stored {
        LONG status = -1;
        DWORD type = 0;
        std::vector<BYTE> data;
    };

    // Reads a value raw: its status, type and up to 64 bytes.
    static Stored Query(const char* name) {
        Stored stored;
        HKEY key = nullptr;
        stored.status = RegOpenKeyExA(HKEY_CURRENT_USER, kApplicationPath, 0, KEY_READ, &key);
        if (stored.status != ERROR_SUCCESS) return stored;
        BYTE buffer[64] = {};
        DWORD size = sizeof buffer;
        stored.status = RegQueryValueExA(key, name, nullptr, &stored.type, buffer, &size);
        if (stored.status == ERROR_SUCCESS) stored.data.assign(buffer, buffer + size);
        RegCloseKey(key);
        return stored;
    }

    // The stored DWORD, if the value exists with type REG_DWORD.
    static std::optional<std::uint32_t> Bits(const char* name) {
        const Stored stored = Query(name);
        if (stored.status != ERROR_SUCCESS || stored.type != REG_DWORD || stored.data.size() != 4)
            return std::nullopt;
        return static_cast<std::uint32_t>(stored.data[0]) |
               static_cast<std::uint32_t>(stored.data[1]) << 8 |
               static_cast<std::uint32_t>(stored.data[2]) << 16 |
               static_cast<std::uint32_t>(stored.data[3]) << 24;
    }

    // The stored DWORD as soon as it is `expected`, or as it stands once
    // `patience` has passed: for a value set through the plug-in, which its
    // store writer writes shortly after. A generous bound, not a timing.
    static std::optional<std::uint32_t> BitsOnceWritten(
        const char* name, std::uint32_t expected,
        std::chrono::milliseconds patience = std::chrono::seconds(10)) {
        const auto giveUp = std::chrono::steady_clock::now() + patience;
        for (;;) {
            const std::optional<std::uint32_t> bits = Bits(name);
            if (bits == expected || std::chrono::steady_clock::now() > giveUp) return bits;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
#if !defined(_WIN32)
    // Tests may leave read-only directories behind: made writable first.
    void Remove() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root_, ignored)) {
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(root_, ignored);
    }

    std::filesystem::path root_;
    std::optional<std::string> saved_;
#endif
};

}  // namespace testhost
