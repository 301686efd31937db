// The Linux store's reader and writer against any file under a key: the
// key's store file (".values") with any bytes, optionally with its checks
// made right so that the bytes reach the record parser, or something else
// planted in its place (a directory, a link, a FIFO); or, for plain names, a
// value file of the earlier layout. A query must not crash, hang or write
// past the caller's buffer, and must answer consistently; a write into a
// store that is ours, damaged or missing must then read back exactly, and a
// store of another version must be left as it was.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cftypes.h"
#include "core/file_registry.h"
#include "core/stored_defaults.h"
#include "core/value_store.h"
#include "tests/testhost/isolated_store.h"

namespace fs = std::filesystem;

namespace {

using testhost::kApplicationPath;

// The store for the whole run, in a temporary directory, never among the
// user's own settings; removed at exit.
const testhost::IsolatedStore& Store() {
    static const testhost::IsolatedStore store("tardimark-store-fuzz");
    return store;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "store reader fuzzer: %s\n", what);
    std::abort();
}

fs::path ApplicationDirectory() { return Store().Dir(); }

enum class Kind { kFile, kDirectory, kDanglingLink, kLinkToFile, kFifo, kLastKind = kFifo };

void WriteWhole(const fs::path& target, const std::vector<std::uint8_t>& content) {
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) Fail("cannot plant a file");
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t put = write(fd, content.data() + done, content.size() - done);
        if (put <= 0) Fail("cannot plant a file");
        done += static_cast<std::size_t>(put);
    }
    close(fd);
}

// Puts what the fuzzer chose at path; true when it is a regular file there
// (a link to a file is not: the store never follows a link to its file).
bool Plant(const fs::path& path, Kind kind, const std::vector<std::uint8_t>& content) {
    switch (kind) {
        case Kind::kFile: WriteWhole(path, content); return true;
        case Kind::kDirectory: fs::create_directory(path); return false;
        case Kind::kDanglingLink:
            fs::create_symlink(Store().Root() / "nowhere", path);
            return false;
        case Kind::kLinkToFile: {
            const fs::path target = Store().Root() / "target";
            WriteWhole(target, content);
            fs::create_symlink(target, path);
            return false;
        }
        case Kind::kFifo:
            if (mkfifo(path.c_str(), 0600) != 0) Fail("cannot plant a FIFO");
            return false;
    }
    return false;
}

std::vector<std::uint8_t> FileBytes(const fs::path& path) {
    std::vector<std::uint8_t> bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return bytes;
    std::uint8_t chunk[4096];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    close(fd);
    return bytes;
}

std::uint32_t LittleEndian(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void PutCheck(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint64_t check) {
    for (std::size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(check >> (8 * i));
}

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t to) { return (value + to - 1) / to * to; }

// Makes every check in the bytes right, where the bytes say a check lies,
// so that the rest of the bytes decide how far the reader gets.
void FixChecks(std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 64) return;
    PutCheck(bytes, 56, valuestore::Checksum(0, bytes.data(), 56));
    for (std::uint64_t offset = 64; offset + 24 <= bytes.size();) {
        const std::uint32_t nameLength = LittleEndian(&bytes[offset + 4]);
        const std::uint32_t capacity = LittleEndian(&bytes[offset + 8]);
        if (nameLength > valuestore::kMaxName || capacity > valuestore::kMaxData ||
            offset + 24 + nameLength > bytes.size()) {
            return;
        }
        std::vector<std::uint8_t> covered(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                                          bytes.begin() + static_cast<std::ptrdiff_t>(offset + 16));
        covered.insert(covered.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset + 24),
                       bytes.begin() + static_cast<std::ptrdiff_t>(offset + 24 + nameLength));
        PutCheck(bytes, offset + 16, valuestore::Checksum(offset, covered.data(), covered.size()));
        const std::uint64_t slot = offset + RoundUp(24 + nameLength, 64);
        if (slot + 8 <= bytes.size()) {
            const std::uint32_t size = LittleEndian(&bytes[slot]);
            const std::uint64_t checkAt = slot + 8 + RoundUp(size, 8);
            if (size <= capacity && checkAt + 8 <= bytes.size()) {
                // A slot's check covers its record's name, then the slot.
                std::vector<std::uint8_t> slotCovered(
                    bytes.begin() + static_cast<std::ptrdiff_t>(offset + 24),
                    bytes.begin() + static_cast<std::ptrdiff_t>(offset + 24 + nameLength));
                slotCovered.insert(slotCovered.end(),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(slot),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(slot + 8 + size));
                PutCheck(bytes, checkAt,
                         valuestore::Checksum(slot, slotCovered.data(), slotCovered.size()));
            }
        }
        offset = slot + RoundUp(8 + RoundUp(capacity, 8) + 8, 64);
    }
}

// A store header of this format but another version: left alone by writes.
// The version follows the magic and is read before anything else, so a
// version other than 1 needs no check of ours (its header may be of another
// size, with its check elsewhere); a version-1 header that checks and names
// another header size is not one this version writes either.
bool OtherVersion(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "VtValues", 8) != 0) return false;
    if (LittleEndian(&bytes[8]) != 1) return true;
    if (bytes.size() < 64) return false;
    const std::uint64_t check =
        static_cast<std::uint64_t>(LittleEndian(&bytes[60])) << 32 | LittleEndian(&bytes[56]);
    return check == valuestore::Checksum(0, bytes.data(), 56) && LittleEndian(&bytes[12]) != 64;
}

// The length of the name as a file name: bytes other than A-Z a-z 0-9 - _ .
// and a leading '.' take three; the empty name is "%".
std::size_t EscapedLength(const std::string& name) {
    if (name.empty()) return 1;
    std::size_t length = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || (c == '.' && i > 0);
        length += plain ? 1 : 3;
    }
    return length;
}

struct Answer {
    LONG status;
    DWORD type;
    DWORD size;
    std::vector<BYTE> data;
};

// One query with a buffer of `capacity` bytes and a guard byte behind it.
Answer Query(HKEY key, const char* name, DWORD capacity) {
    std::vector<BYTE> buffer(capacity + 1, 0xA5);
    Answer answer{};
    answer.size = capacity;
    answer.type = 0xFFFFFFFFu;
    answer.status = RegQueryValueExA(key, name, nullptr, &answer.type, buffer.data(), &answer.size);
    if (buffer[capacity] != 0xA5) Fail("query wrote past the buffer");
    if (answer.status == ERROR_SUCCESS) {
        if (answer.size > capacity) Fail("a value larger than the buffer was answered");
        answer.data.assign(buffer.begin(), buffer.begin() + answer.size);
    } else if (answer.status == ERROR_MORE_DATA && answer.size <= capacity) {
        Fail("a value that fits was refused as too large");
    }
    return answer;
}

// Plain names keep their spelling as file names of the earlier layout.
bool IsPlainName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name[0] == '.') return false;
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!plain) return false;
    }
    return true;
}

}  // namespace

// The two functions libFuzzer looks up.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size);

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    Store();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const auto kind =
        static_cast<Kind>(data.ConsumeIntegralInRange<int>(0, static_cast<int>(Kind::kLastKind)));
    const bool fixChecks = data.ConsumeBool();
    const bool earlierFile = data.ConsumeBool();
    const auto capacity = data.ConsumeIntegralInRange<DWORD>(0, 64);
    const std::uint32_t written = data.ConsumeIntegral<std::uint32_t>();
    // Value names hold no NUL; any other byte is allowed.
    const std::string name = data.ConsumeRandomLengthString(300);
    const char* const cname = name.c_str();
    std::vector<std::uint8_t> content = data.ConsumeRemainingBytes<std::uint8_t>();
    if (fixChecks) FixChecks(content);

    // The key's directory is kept; only the previous input's entries go.
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(ApplicationDirectory(), ignored))
        fs::remove_all(entry.path(), ignored);
    fs::remove(Store().Root() / "target", ignored);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kApplicationPath, 0, nullptr, 0, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        Fail("cannot make the application key");

    const bool earlier = earlierFile && IsPlainName(name);
    const fs::path planted = ApplicationDirectory() / (earlier ? name : std::string(".values"));
    // An earlier value file is read through a link; the store file is not.
    const bool regular = Plant(planted, kind, content) || (earlier && kind == Kind::kLinkToFile);

    const Answer first = Query(key, cname, capacity);
    const Answer fits = Query(key, cname, 64);
    // Without a buffer the query only reports the size.
    DWORD needed = 0;
    const LONG sized = RegQueryValueExA(key, cname, nullptr, nullptr, nullptr, &needed);
    const bool exists = fits.status == ERROR_SUCCESS || fits.status == ERROR_MORE_DATA;
    if (exists != (sized == ERROR_SUCCESS) || (exists && needed != fits.size))
        Fail("size query differs from the value");
    if (first.status == ERROR_SUCCESS && fits.status == ERROR_SUCCESS &&
        (first.data != fits.data || first.type != fits.type))
        Fail("two queries of an unchanged store differ");
    if (!regular && (first.status == ERROR_SUCCESS || fits.status == ERROR_SUCCESS))
        Fail("a value was read from something other than a regular file");
    if (earlier && regular) {
        // The earlier layout: a 4-byte type code, then the data.
        const bool whole = content.size() >= 4 && content.size() - 4 <= 64;
        if (whole != (fits.status == ERROR_SUCCESS)) Fail("earlier value file misread");
        if (content.size() > 68 &&
            (fits.status != ERROR_MORE_DATA || fits.size != content.size() - 4))
            Fail("oversized earlier value file not refused");
        if (whole &&
            (fits.type != LittleEndian(content.data()) ||
             (fits.size > 0 && std::memcmp(fits.data.data(), content.data() + 4, fits.size) != 0)))
            Fail("earlier value file read back differently");
    }

    // The stored default: 4 data bytes of a whole value, else 0.0.
    const CFString keyName(cname);
    std::uint32_t expected = 0;
    if (fits.status == ERROR_SUCCESS && fits.size == 4) expected = LittleEndian(fits.data.data());
    const float read = ReadDefault(&keyName);
    std::uint32_t bits;
    std::memcpy(&bits, &read, sizeof bits);
    if (bits != expected) Fail("stored default differs from the value");

    // A write: refused where something else than a store file of ours, or
    // of none, lies in the store's place; else read back exactly, twice
    // (the second a rewrite in place).
    const bool refusedName = EscapedLength(name) > 255;
    const bool storeWritable = earlier || (kind == Kind::kFile && !OtherVersion(content));
    for (std::uint32_t round = 0; round < 2; ++round) {
        const std::uint32_t value = written + round;
        const BYTE dword[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                               static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
        const LONG status = RegSetValueExA(key, cname, 0, REG_DWORD, dword, sizeof dword);
        if (status != ERROR_SUCCESS) {
            if (storeWritable && !refusedName) Fail("a write into a usable store was refused");
            break;
        }
        if (!storeWritable) Fail("a write went through something that is not our store");
        const Answer back = Query(key, cname, 4);
        if (back.status != ERROR_SUCCESS || back.type != REG_DWORD || back.size != 4 ||
            std::memcmp(back.data.data(), dword, 4) != 0)
            Fail("a written value read back differently");
    }
    // A store of another version is never written, cut or replaced.
    if (!earlier && kind == Kind::kFile && OtherVersion(content) && FileBytes(planted) != content)
        Fail("a store of another version was changed");
    RegCloseKey(key);
    return 0;
}
