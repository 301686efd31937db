/*
 * Reads and writes per-user float values kept under
 * HKEY_CURRENT_USER\Software\<maker>\<application>, each stored as a 4-byte registry value that
 * holds the float's bit pattern. ReadDefault first takes a value the store writer has not yet
 * written, and only then queries the registry. WriteDefault hands values to the store writer, and
 * WriteDefaultNow makes the registry write synchronously. Both registry paths go down the key
 * levels one by one and close them innermost first.
 */
#include "core/stored_defaults.h"

#include <cstring>

#include "core/registry_api.h"
#include "core/store_writer.h"

namespace {

constexpr char kSoftwareKey[] = "Software";

static_assert(sizeof(float) == sizeof(DWORD), "a REG_DWORD holds one float's bit pattern");

// Opens the key when it exists and creates it otherwise, asking for write access only; the
// disposition is not used.
bool CreateKey(HKEY parent, const char* name, HKEY& key) noexcept {
    DWORD disposition = 0;
    return RegCreateKeyExA(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                           &key, &disposition) == ERROR_SUCCESS;
}

}  // namespace

// Only keys actually obtained are closed, innermost first.
float ReadDefault(const CFString* key) noexcept {
    float result = 0.0f;
    if (key == nullptr) return result;
    // A pending value wins, since the registry may not hold it yet.
    if (storewriter::PendingValue(key->Text().c_str(), result)) return result;
    HKEY software = nullptr;
    if (!CreateKey(HKEY_CURRENT_USER, kSoftwareKey, software)) return result;
    HKEY maker = nullptr;
    if (CreateKey(software, kStoredDefaultsMakerKey, maker)) {
        HKEY application = nullptr;
        // Opened rather than created, so a read never makes the application key; when it is
        // missing the result stays 0.0.
        if (RegOpenKeyExA(maker, kStoredDefaultsApplicationKey, 0, KEY_READ, &application) ==
            ERROR_SUCCESS) {
            // Any type is taken, but only data of exactly 4 bytes: a shorter
            // value would leave part of the float unread.
            BYTE data[sizeof(float)] = {};
            DWORD size = sizeof data;
            const LONG status =
                RegQueryValueExA(application, key->Text().c_str(), nullptr, nullptr, data, &size);
            if (status == ERROR_SUCCESS && size == sizeof data) {
                std::memcpy(&result, data, sizeof result);
            }
            RegCloseKey(application);
        }
        RegCloseKey(maker);
    }
    RegCloseKey(software);
    return result;
}

void WriteDefault(const CFString* key, float value) noexcept {
    // A null key writes nothing.
    if (key != nullptr) storewriter::Write(key->Text().c_str(), value);
}

void WriteDefaultNow(const char* name, float value) noexcept {
    HKEY software = nullptr;
    if (!CreateKey(HKEY_CURRENT_USER, kSoftwareKey, software)) return;
    HKEY maker = nullptr;
    if (CreateKey(software, kStoredDefaultsMakerKey, maker)) {
        HKEY application = nullptr;
        // Unlike a read, a write creates all three levels when they are missing.
        if (CreateKey(maker, kStoredDefaultsApplicationKey, application)) {
            // The bit pattern itself, least significant byte first, as a
            // REG_DWORD keeps it: no conversion to an integer.
            DWORD bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            // For example, 1.0f has the bits 0x3F800000, written as the bytes 00 00 80 3F.
            const BYTE data[sizeof bits] = {static_cast<BYTE>(bits), static_cast<BYTE>(bits >> 8),
                                            static_cast<BYTE>(bits >> 16),
                                            static_cast<BYTE>(bits >> 24)};
            RegSetValueExA(application, name, 0, REG_DWORD, data, sizeof data);
            RegCloseKey(application);
        }
        RegCloseKey(maker);
    }
    RegCloseKey(software);
}
