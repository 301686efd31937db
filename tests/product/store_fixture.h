// The remembered values as the test sees them in the real store: the
// file-backed store on Linux (under a temporary XDG_CONFIG_HOME), the
// registry under Wine. Each test starts with an empty store.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "core/registry_api.h"

#if !defined(_WIN32)
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#endif

namespace testhost {

inline std::uint32_t BitsOf(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Values are seen and seeded through the platform's registry operations,
// as another tool would: the registry itself under Wine, the file-backed
// store's own operations (a second copy of it, in this process) on Linux.
class IsolatedStore {
public:
#if defined(_WIN32)
    IsolatedStore() { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vantorel"); }
    ~IsolatedStore() { RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vantorel"); }
#else
    IsolatedStore() {
        char tmpl[] = "/tmp/tardimark-store-XXXXXX";
        root_ = mkdtemp(tmpl);
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) saved_ = old;
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    ~IsolatedStore() {
        if (saved_) {
            setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // The application key's directory.
    std::string Dir() const { return root_ + "/Vantorel/com.vantorel.Tardimark"; }
#endif

    // The stored DWORD, if the value exists with type REG_DWORD.
    std::optional<std::uint32_t> Bits(const char* name) const {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return std::nullopt;
        DWORD type = 0, size = 4;
        unsigned char data[4] = {};
        const LONG status = RegQueryValueExA(key, name, nullptr, &type, data, &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS || type != REG_DWORD || size != 4) return std::nullopt;
        return static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
               static_cast<std::uint32_t>(data[2]) << 16 |
               static_cast<std::uint32_t>(data[3]) << 24;
    }

    void Seed(const char* name, float value) const {
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return;
        const std::uint32_t bits = BitsOf(value);
        const unsigned char data[4] = {
            static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
            static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
        RegSetValueExA(key, name, 0, REG_DWORD, data, 4);
        RegCloseKey(key);
    }

    bool MakerKeyExists() const {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vantorel", 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

private:
    static constexpr const char* kKey = "Software\\Vantorel\\com.vantorel.Tardimark";
#if !defined(_WIN32)
    std::string root_;
    std::optional<std::string> saved_;
#endif
};

}  // namespace testhost
