// Tardimark as a host sees it: its built binary beside the test
// executables, the latency it declares, and its parameters' indexes. For
// the tests that load the binary and talk to it only through the entry
// point and the record; they state these facts on their own rather than
// take them from the product's headers, so that a change there shows here.
#pragma once

#include <atomic>

#include "testhost/plugin_loader.h"
#include "vst2/aeffect.h"

namespace testhost {

#if defined(_WIN32)
inline constexpr char kTardimarkFile[] = "Tardimark.dll";
#else
inline constexpr char kTardimarkFile[] = "Tardimark.so";
#endif

// The built product, opened as a host opens it; loaded() tells success.
inline PluginLibrary OpenTardimark() { return PluginLibrary(BesideExecutable(kTardimarkFile)); }

// The latency the effect declares, read as a host reads initialDelay: any
// time, from any thread, while the effect may be rewriting it.
inline VstInt32 Delay(AEffect* e) {
    return std::atomic_ref<VstInt32>(e->initialDelay).load(std::memory_order_relaxed);
}

// The parameters' indexes, as the host addresses them.
namespace param {
inline constexpr VstInt32 kSamples = 0;           // latency in samples: 0..4096, whole numbers
inline constexpr VstInt32 kSeconds = 1;           // latency in seconds: 0..1
inline constexpr VstInt32 kSamplesOrSeconds = 2;  // which one counts: 0 samples, 1 seconds
inline constexpr VstInt32 kCount = 3;
}  // namespace param

}  // namespace testhost
