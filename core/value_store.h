// The file that holds one registry key's values on Linux: ".values" in the
// key's directory. Built so that rewriting a value of the same size is one
// small pwrite into an already open descriptor, and so that readers in any
// process need no lock and never see a torn value.
//
// Format, little-endian throughout:
//   file header, 64 bytes: magic "VtValues", version (u32, 1), header size
//     (u32, 64), zeros, and at byte 56 a check (u64) over bytes 0..55.
//   records, each starting on a 64-byte boundary, appended one after the
//     other and never moved:
//       record header: tag "VREC" (u32), name length (u32, at most 255),
//         capacity (u32, the most data bytes the slot holds), 0 (u32), a
//         check (u64) over the record's offset, these 16 bytes and the name;
//         then the name's bytes; padded to a 64-byte boundary.
//       slot, at that boundary: data size (u32), type code (u32), the data
//         padded to 8 bytes, a check (u64) over the slot's offset, the
//         record's name, the size, the type and the data; padded to a 64-byte
//         boundary.
// A name's value is the slot of the last record with that name. A value
// rewritten with a size within the slot's capacity is written over its slot
// in one pwrite; a larger one is appended as a new record, which hides the
// old one.
//
// Atomicity: writes to one file are serialised by the kernel, so writers
// never interleave and the last pwrite wins. A read may copy a slot while a
// pwrite changes it; the slot's check then fails and the read is retried.
// A slot of up to 40 data bytes lies within one 64-byte block, so within one
// page, which the kernel copies whole before it acts on a kill: a killed
// writer leaves such a value whole. Appends and repairs are made under an
// exclusive flock of the file, taken without blocking and retried for a
// bounded time.
//
// Versions: the magic and the version number are read before anything
// else. A file of another version, whatever its header's size or check, is
// left alone: reads find nothing in it, writes are refused, and it is
// never written, cut or replaced.
// Damage: a file that does not start with the magic and a version, or a
// version-1 header whose check fails, makes the file unusable: reads find
// no value, and a write replaces it by a new file (unlink and create, so
// that other processes see the old one gone and reopen). Records stop at
// the first one whose header does not check; the bytes from there on are
// cut off by the next write that appends a record (a rewrite within a slot
// leaves them, as it needs no room). Every read goes through pread, never
// a mapping, so a file cut short by another process gives short reads,
// never a signal.
// File size limit: a write that would reach past the process's limit
// (RLIMIT_FSIZE, read at every write) is refused, so that none raises
// SIGXFSZ or is cut short.
#pragma once

#include <cstddef>
#include <cstdint>

namespace valuestore {

inline constexpr char kFileName[] = ".values";
inline constexpr std::size_t kMaxName = 255;
inline constexpr std::uint32_t kMaxData = 1u << 20;
// Data sizes whose slot fits one 64-byte block.
inline constexpr std::uint32_t kSmallData = 40;

enum class Found { kValue, kNoValue, kMoreData, kNotAStore };

struct Query {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
};

// Looks the name up in the store open at fd. With data non-null and the
// value's size at most capacity, copies the data. kMoreData: the value is
// larger than capacity (size tells how large). kNotAStore: the file is not a
// store of this version; the caller may look elsewhere. [any host thread]
// blocks: preads of the file; no lock.
Found Read(int fd, const char* name, std::size_t nameLength, std::uint8_t* data,
           std::uint32_t capacity, Query& out) noexcept;

// Where a value's slot lies, for later rewrites in place.
struct Slot {
    std::uint64_t offset = 0;
    std::uint32_t capacity = 0;
};

// Writes the value into the store open read-write at fd: in place when the
// name's slot is large enough, else appended. The caller holds the file's
// exclusive flock. Returns 0 or an errno value; EBADMSG when the file is not
// a store and must be replaced, EPROTO when it is of another version.
int WriteLocked(int fd, const char* name, std::size_t nameLength, std::uint32_t type,
                const std::uint8_t* data, std::uint32_t size, Slot& slot) noexcept;

// The check the format uses over `size` bytes, from `seed` (0 for the file
// header, the record's or slot's offset otherwise; a slot's bytes follow its
// record's name). For tools and tests that build store files.
std::uint64_t Checksum(std::uint64_t seed, const void* bytes, std::size_t size) noexcept;

// A new, empty store's header into an empty file. 0 or an errno value.
int Initialise(int fd) noexcept;

// Whether the file is still a store of this version and the record that
// `slot` belongs to still the name's, with that capacity: two preads. A
// file rewritten in place by another program (a backup copied over it, a
// store of another version) may hold other records at the same offsets.
bool HoldsSlot(int fd, const Slot& slot, const char* name, std::size_t nameLength) noexcept;

// Rewrites the name's slot at `slot` in one pwrite; size must be within the
// slot's capacity and at most kSmallData. 0 or an errno value (EFBIG past
// the file size limit, checked with one getrlimit).
int RewriteSmall(int fd, const Slot& slot, const char* name, std::size_t nameLength,
                 std::uint32_t type, const std::uint8_t* data, std::uint32_t size) noexcept;

}  // namespace valuestore
