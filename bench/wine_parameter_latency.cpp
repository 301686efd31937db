// The latency of setParameter in a Windows build, under Wine, where Google
// Benchmark is not built: the same measurement as ParameterChangeLatency in
// tardimark_bench.cpp. The DLL named on the command line (the build's own by
// default) is loaded as a host loads it; 3000 setParameter calls, each timed
// alone, one every 200 us, and halfway between two of them as many relaxed
// atomic stores of the same value, timed the same way. Prints median, p99,
// p99.9 and max of both, in microseconds, as a table row each; the label
// (second argument) names the row. The disk load, if any, is the caller's
// (bench/wine-latency.sh starts it).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "testhost/isolated_store.h"
#include "testhost/plugin_loader.h"
#include "testhost/tardimark.h"

namespace {

using Clock = std::chrono::steady_clock;

VstIntPtr VSTCALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Waits until the deadline, giving the processor away meanwhile: Windows
// sleeps are far coarser than the period.
void WaitUntil(Clock::time_point deadline) {
    while (Clock::now() < deadline) std::this_thread::yield();
}

void PrintRow(const std::string& label, const char* call, std::vector<double>& us) {
    std::sort(us.begin(), us.end());
    const auto at = [&](double q) {
        const auto index = static_cast<std::size_t>(q * static_cast<double>(us.size()) + 0.999999);
        return us[std::min(us.size(), std::max<std::size_t>(index, 1)) - 1];
    };
    std::printf("%-34s %-22s %10.2f %10.2f %10.2f %10.2f\n", label.c_str(), call, at(0.5), at(0.99),
                at(0.999), us.back());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : testhost::BesideExecutable("Tardimark.dll");
    const std::string label = argc > 2 ? argv[2] : "idle";
    const testhost::IsolatedStore store;
    testhost::PluginLibrary lib(path);
    if (!lib.loaded()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), lib.error().c_str());
        return 1;
    }
    AEffect* e = lib.main()(Host);
    if (e == nullptr) return 1;
    e->setParameter(e, testhost::param::kSamples, 0.5f);  // the name was set once

    constexpr int kCalls = 3000;
    constexpr auto kPeriod = std::chrono::microseconds(200);
    std::vector<double> set, floor;
    set.reserve(kCalls);
    floor.reserve(kCalls);
    std::atomic<float> atomicValue{0.0f};
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
        const float v = static_cast<float>(i % 4096) / 4096.0f;
        WaitUntil(start + (i + 1) * kPeriod);
        auto t0 = Clock::now();
        e->setParameter(e, testhost::param::kSamples, v);
        set.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        WaitUntil(start + (i + 1) * kPeriod + kPeriod / 2);
        t0 = Clock::now();
        atomicValue.store(v, std::memory_order_relaxed);
        floor.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
    PrintRow(label, "setParameter(0)", set);
    PrintRow(label, "floor: atomic store", floor);
    return 0;
}
