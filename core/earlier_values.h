// Values of the earlier layout: before the key's store file, each value
// was a file of its own in the key's directory, named after the value
// (escaped as key names are) and holding the 4-byte type code, then the
// data. Such a file is still read while the key's store holds no value of
// that name; the first write of the value into the store removes it.
#pragma once

#include "core/file_registry.h"
#include "core/key_paths.h"

namespace fileregistry {

// The value from its own file, answered as RegQueryValueExA answers.
// [any host thread] blocks: opens, reads and closes the file; no lock.
LONG QueryEarlierValue(const KeyPath& key, const FileName& fileName, LPDWORD type, LPBYTE data,
                       LPDWORD size) noexcept;

// Removes the value's own file, now hidden for good by the store; a
// directory of that name is left. [any host thread] blocks: one unlink.
void RemoveEarlierValue(const KeyPath& key, const FileName& fileName) noexcept;

}  // namespace fileregistry
