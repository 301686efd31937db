// The process's one store writer: remembered values leave the thread that
// sets them, so that a host may set parameters from its audio thread, and a
// thread of their own writes them to the store (core/stored_defaults.h).
// Every thread rule of the writer is here.
//
// Hand-off. A set value goes into a fixed table of pending values, one entry
// per value name (kPendingNames entries, names up to kMaxPendingName bytes),
// each holding the latest float bits and a count of sets. Setting is an
// atomic store and an atomic increment in the name's entry: no system call,
// no lock, no allocation, and nothing to wake. The first set of a name in the process
// claims a free entry; a thread that meets an entry being claimed by
// another waits for that claim (a copy of the name), yielding the processor.
// Past the table's capacity, for a longer name, or when a claim does not end
// after kClaimWaits yields, the value is written synchronously on the
// caller's thread instead (the fallback; it never happens for the product's
// three names).
//
// The writer thread. It exists only while at least one user is open (the
// product opens one per instance). The first user starts it; it wakes every
// kIntervalMs and writes each entry whose count of sets changed since its
// last write, so each name is written with its latest value (earlier ones
// are coalesced away). A value set while it is writing waits for its next
// look, so another process sees a value within kIntervalMs plus two store
// writes. When the last user closes, the closing thread wakes the writer,
// which writes every pending value and ends; the closing thread joins it
// before it returns. So when the last instance is closed every value set
// before is in the store, and no thread is left: the library may be
// unloaded right after. The thread is never started, stopped or joined
// from a library constructor, destructor or DllMain, and no object in
// static storage has a destructor, so neither unloading nor the process's
// exit waits for it (a process that exits with instances open loses the
// values of the writer's last interval, as a killed one does).
//
// Without a writer (no user open, or the thread could not be started), a
// set value is written on the caller's thread, as the fallback writes.
// Reading (PendingValue) answers a value of this process not yet written,
// so that a new instance starts from the latest value set, written or not.
//
// Fork (not on Windows). A child handler, registered once when the writer
// first starts, leaves the child a writer state of its own: no writer
// thread (the parent's is not copied), the locks made anew (a thread of the
// parent may have held them), an entry whose claim was cut short freed, and
// the values still pending in the parent taken as written (the parent writes
// them), no user open (the instances it inherited are the parent's, and
// their close changes nothing). The child then writes what it sets
// synchronously on the setting thread until it opens a user of its own,
// which starts its own writer. Nothing of the writer that the child runs
// can wait for a thread of the parent.
#pragma once

#include <cstddef>
#include <cstdint>

namespace storewriter {

inline constexpr std::size_t kPendingNames = 8;
inline constexpr std::size_t kMaxPendingName = 43;  // bytes, the terminator not counted
inline constexpr int kIntervalMs = 20;
inline constexpr int kClaimWaits = 10000;

// [construction] blocks: the first user starts the writer thread. Answers
// the ticket to close the user with.
std::uint32_t OpenUser() noexcept;

// [any host thread] blocks: the last user wakes the writer, waits while it
// writes every pending value (store writes, core/stored_defaults.h), and
// joins it. A user opened in the parent before a fork closes nothing in the
// child (its ticket tells).
void CloseUser(std::uint32_t ticket) noexcept;

// One user for the lifetime of the object: an instance of the product holds
// one, so that its close writes its values before it returns.
class User {
public:
    User() noexcept : ticket(OpenUser()) {}  // [construction] blocks: as OpenUser
    ~User() { CloseUser(ticket); }           // [any host thread] blocks: as CloseUser
    User(const User&) = delete;
    User& operator=(const User&) = delete;

private:
    std::uint32_t ticket;
};

// [any host thread] Remembers the value under the name (terminated,
// borrowed until the call returns). While a writer
// runs: no system call, no lock, no allocation (after the name's first set,
// which may yield while another thread claims an entry). blocks: without a
// writer, and in the fallback, one synchronous store write.
void Write(const char* name, float value) noexcept;

// [any host thread] The value last set under the name in this process when
// the store has not been written with it yet; false otherwise (the store
// holds what this process set, or it set nothing). No system call, no lock.
bool PendingValue(const char* name, float& value) noexcept;

}  // namespace storewriter
