// Benchmarks of Tardimark against their physical floors. Each benchmark
// times the plug-in and its baseline in alternating batches (or single
// calls) within one run, so the ratio holds on a noisy machine, and reports
// both as counters. The
// product is linked in and driven through its record, as a host drives it;
// the process's allocations are counted to show that none survives a call.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "alloc/alloc_counter.h"
#include "core/cftypes.h"
#include "testhost/isolated_store.h"
#include "testhost/tardimark.h"
#include "tools/vsthost/vst3_process_buffers.h"
#include "vst2/audioeffect.h"
#include "vst3/abi/component.h"
#include "vst3/abi/processor.h"
#include "vst3/class_identity.h"
#include "vst3/factory.h"

namespace {

using Clock = std::chrono::steady_clock;

VstIntPtr VSTCALLBACK Host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

AEffect* Create() { return createEffectInstance(Host)->getAeffect(); }
void Close(AEffect* e) { e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f); }

// Times `batch` calls of f and of baseline, alternately, for as long as the
// benchmark runs; reports ns per call of each, their difference and ratio,
// and the allocations left behind per call.
template <typename F, typename B>
void Compare(benchmark::State& state, int batch, F&& f, B&& baseline) {
    double fNs = 0, bNs = 0;
    std::int64_t calls = 0, leftBehind = 0;
    for (auto _ : state) {
        alloc::Scope scope;
        auto t0 = Clock::now();
        for (int i = 0; i < batch; ++i) f();
        auto t1 = Clock::now();
        for (int i = 0; i < batch; ++i) baseline();
        auto t2 = Clock::now();
        leftBehind += scope.allocations() - scope.frees();
        fNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        bNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        calls += batch;
    }
    const double perCall = fNs / static_cast<double>(calls);
    const double basePerCall = bNs / static_cast<double>(calls);
    state.counters["ns"] = perCall;
    state.counters["baseline_ns"] = basePerCall;
    state.counters["over_ns"] = perCall - basePerCall;
    state.counters["ratio"] = perCall / basePerCall;
    state.counters["leaked_allocs"] = static_cast<double>(leftBehind) / static_cast<double>(calls);
}

// The store for the whole run, in a temporary directory, never among the
// user's own settings; removed at exit.
// One store for the whole run, removed at exit.
const testhost::IsolatedStore& SetUpStore() {
    static const testhost::IsolatedStore store("tardimark-bench");
    return store;
}

// processReplacing through the record, 2 channels, against two memcpy calls
// of the same sizes (out of place) or nothing at all (in place).
void Processing(benchmark::State& state) {
    SetUpStore();
    const auto frames = static_cast<VstInt32>(state.range(0));
    const bool inPlace = state.range(1) != 0;
    AEffect* e = Create();
    e->setParameter(e, testhost::param::kSamples, 0.5f);
    std::vector<float> in(2 * static_cast<std::size_t>(frames), 0.25f), out(in.size());
    float* inputs[2] = {in.data(), in.data() + frames};
    float* outputs[2] = {out.data(), out.data() + frames};
    float** dst = inPlace ? inputs : outputs;
    const std::size_t bytes = static_cast<std::size_t>(frames) * sizeof(float);
    Compare(
        state, 256,
        [&] {
            e->processReplacing(e, inputs, dst, frames);
            benchmark::ClobberMemory();
        },
        [&] {
            if (!inPlace) {
                std::memcpy(outputs[0], inputs[0], bytes);
                std::memcpy(outputs[1], inputs[1], bytes);
            }
            benchmark::ClobberMemory();
        });
    state.SetLabel(inPlace ? "in place" : "out of place");
    Close(e);
}
BENCHMARK(Processing)
    ->ArgsProduct({{1, 16, 64, 256, 1024, 4096}, {0, 1}})
    ->ArgNames({"frames", "in_place"});

// The VST3 face's process, 2 channels, with the lists, events and context
// a host passes (no parameter changes), against the same baselines: what
// the face adds to the effect's own processing (the block's checks, an
// empty change list asked for its count, the latency compared).
void Vst3Processing(benchmark::State& state) {
    SetUpStore();
    const int frames = static_cast<int>(state.range(0));
    const bool inPlace = state.range(1) != 0;
    void* obj = nullptr;
    vst3::TheFactory().createInstance(vst3::kTardimarkClassId.data(), vst3::IComponent::iid.data(),
                                      &obj);
    auto* component = static_cast<vst3::IComponent*>(obj);
    void* p = nullptr;
    component->queryInterface(vst3::IAudioProcessor::iid.data(), &p);
    auto* processor = static_cast<vst3::IAudioProcessor*>(p);
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, frames, 48000.0};
    processor->setupProcessing(&setup);
    component->setActive(1);
    processor->setProcessing(1);
    vst3host::ProcessBuffers buffers({2}, {2}, frames, inPlace, 48000.0);
    for (int c = 0; c < 2; ++c) std::fill_n(buffers.input(0, c), frames, 0.25f);
    vst3::ProcessData* data = buffers.data(frames);
    const std::size_t bytes = static_cast<std::size_t>(frames) * sizeof(float);
    Compare(
        state, 256,
        [&] {
            processor->process(data);
            benchmark::ClobberMemory();
        },
        [&] {
            if (!inPlace) {
                std::memcpy(buffers.output(0, 0), buffers.input(0, 0), bytes);
                std::memcpy(buffers.output(0, 1), buffers.input(0, 1), bytes);
            }
            benchmark::ClobberMemory();
        });
    state.SetLabel(inPlace ? "in place" : "out of place");
    processor->setProcessing(0);
    component->setActive(0);
    processor->release();
    component->release();
}
BENCHMARK(Vst3Processing)
    ->ArgsProduct({{1, 64, 1024, 4096}, {0, 1}})
    ->ArgNames({"frames", "in_place"});

// Times each of `calls` calls of f and of baseline, alternately, and reports
// the median of each: a store write's cost is a distribution, and the
// median is what the goal names.
template <typename F, typename B>
void CompareMedians(benchmark::State& state, F&& f, B&& baseline) {
    std::vector<double> fNs, bNs;
    std::int64_t calls = 0, leftBehind = 0;
    for (auto _ : state) {
        alloc::Scope scope;
        auto t0 = Clock::now();
        f();
        auto t1 = Clock::now();
        baseline();
        auto t2 = Clock::now();
        leftBehind += scope.allocations() - scope.frees();
        fNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        bNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
        ++calls;
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const double perCall = median(fNs);
    const double basePerCall = median(bNs);
    state.counters["ns"] = perCall;
    state.counters["baseline_ns"] = basePerCall;
    state.counters["over_ns"] = perCall - basePerCall;
    state.counters["ratio"] = perCall / basePerCall;
    state.counters["leaked_allocs"] = static_cast<double>(leftBehind) / static_cast<double>(calls);
}

// setParameter with its store write (steady state: the value was written
// before), against a 4-byte pwrite into a file that is already open, in the
// same directory. Medians of single calls.
void ParameterChange(benchmark::State& state) {
    const auto& store = SetUpStore();
    const auto index = static_cast<VstInt32>(state.range(0));
    AEffect* e = Create();
    e->setParameter(e, index, 0.5f);  // the key and the value exist from here on
    const std::string path = (store.Dir() / "Baseline").string();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    const unsigned char bytes[4] = {0, 0, 0, 0x3F};
    float v = 0.0f;
    CompareMedians(
        state,
        [&] {
            v = v > 0.9f ? 0.0f : v + 0.01f;
            e->setParameter(e, index, v);
        },
        [&] { benchmark::DoNotOptimize(pwrite(fd, bytes, sizeof bytes, 0)); });
    close(fd);
    Close(e);
}
BENCHMARK(ParameterChange)->DenseRange(0, 2)->ArgName("param")->Iterations(20000);

// The write path of the store before the store file: the three key
// directories opened, the value written to a temporary file and renamed
// over the value's own file. Kept here only as the baseline.
void EarlierDesignWrite(const std::string& config, float value) {
    static unsigned serial = 0;
    constexpr int kDirectory = O_PATH | O_DIRECTORY | O_CLOEXEC;
    const int software = open(config.c_str(), kDirectory);
    const int maker = openat(software, "Vantorel", kDirectory);
    const int application = openat(maker, "com.vantorel.Tardimark", kDirectory);
    char temporary[64];
    std::snprintf(temporary, sizeof temporary, ".tmp.%08x.%08x", static_cast<unsigned>(getpid()),
                  serial++);
    const int fd = openat(application, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    unsigned char bytes[8] = {4, 0, 0, 0};
    std::memcpy(bytes + 4, &value, sizeof value);
    if (fd >= 0) {
        const bool whole = write(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
        close(fd);
        if (whole) renameat(application, temporary, application, "EarlierDesign");
    }
    close(application);
    close(maker);
    close(software);
}

// A second process that keeps the disk busy as a DAW recording does: 200 MB
// files written with O_DSYNC, one after the other, until it is killed.
pid_t StartDiskLoad(const std::string& directory) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    static char chunk[1 << 20];
    std::memset(chunk, 0x5A, sizeof chunk);
    const std::string path = directory + "/disk-load.bin";
    for (;;) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_DSYNC | O_CLOEXEC, 0600);
        if (fd < 0) _exit(1);
        for (int i = 0; i < 200; ++i) {
            if (write(fd, chunk, sizeof chunk) < 0) break;
        }
        close(fd);
    }
}

void StopDiskLoad(pid_t pid, const std::string& directory) {
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    unlink((directory + "/disk-load.bin").c_str());
}

// 3000 setParameter calls through the record, each timed alone, idle or
// under disk load, at about the pace of automation in a host (one call every
// 2 ms); beside them, as many of the floor (a 4-byte pwrite into a file
// already open in the same directory) and of the earlier design's write.
// Reports median, p99, p99.9 and max of the three, in microseconds.
void StoreWriteLatency(benchmark::State& state) {
    const auto& store = SetUpStore();
    const bool loaded = state.range(0) != 0;
    const std::string config = store.Root().string();
    AEffect* e = Create();
    e->setParameter(e, testhost::param::kSamples,
                    0.5f);  // the key and the value exist from here on
    EarlierDesignWrite(config, 0.5f);
    constexpr int kCalls = 3000;
    const int floorFd = open((store.Dir() / "Floor").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    std::vector<double> now, floor, before;
    now.reserve(kCalls);
    floor.reserve(kCalls);
    before.reserve(kCalls);
    const pid_t load = loaded ? StartDiskLoad(config) : 0;
    if (loaded) usleep(500 * 1000);  // until the load's writes reach the disk
    // One pass of each, so that each call is the first after a pause, as
    // a host's is; a pause of 2 ms, about one call per processing cycle.
    auto pass = [&](std::vector<double>& took, auto&& call) {
        for (int i = 0; i < kCalls; ++i) {
            const float v = static_cast<float>(i % 4096) / 4096.0f;
            const auto t0 = Clock::now();
            call(v);
            took.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            usleep(2000);
        }
    };
    for (auto _ : state) {
        pass(now, [&](float v) { e->setParameter(e, testhost::param::kSamples, v); });
        pass(floor, [&](float v) { benchmark::DoNotOptimize(pwrite(floorFd, &v, sizeof v, 0)); });
        pass(before, [&](float v) { EarlierDesignWrite(config, v * 4096.0f); });
    }
    StopDiskLoad(load, config);
    close(floorFd);
    auto report = [&](std::vector<double>& v, const char* prefix) {
        std::sort(v.begin(), v.end());
        auto at = [&](double q) {
            const auto index =
                static_cast<std::size_t>(q * static_cast<double>(v.size()) + 0.999999);
            return v[std::min(v.size(), std::max<std::size_t>(index, 1)) - 1];
        };
        state.counters[std::string(prefix) + "p50_us"] = at(0.5);
        state.counters[std::string(prefix) + "p99_us"] = at(0.99);
        state.counters[std::string(prefix) + "p999_us"] = at(0.999);
        state.counters[std::string(prefix) + "max_us"] = v.back();
    };
    report(now, "");
    report(floor, "floor_");
    report(before, "earlier_");
    state.SetLabel(loaded ? "under O_DSYNC disk load" : "idle");
    Close(e);
}
BENCHMARK(StoreWriteLatency)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("load")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Creation and close of an instance (three store reads each).
void CreateAndClose(benchmark::State& state) {
    SetUpStore();
    Close(Create());  // the literal cache holds the names from here on
    Compare(
        state, 16, [] { Close(Create()); }, [] {});
}
BENCHMARK(CreateAndClose);

void DisplayText(benchmark::State& state) {
    SetUpStore();
    AEffect* e = Create();
    const auto index = static_cast<VstInt32>(state.range(0));
    char text[64];
    Compare(
        state, 256,
        [&] {
            e->dispatcher(e, effGetParamDisplay, index, 0, text, 0.0f);
            benchmark::DoNotOptimize(text);
        },
        [] {});
    Close(e);
}
BENCHMARK(DisplayText)->DenseRange(0, 2)->ArgName("param");

void CfstrHit(benchmark::State& state) {
    static const char kLiteral[] = "Samples";
    CFSTR(kLiteral);
    Compare(
        state, 1024, [] { benchmark::DoNotOptimize(CFSTR(kLiteral)); }, [] {});
}
BENCHMARK(CfstrHit);

// One table: benchmark, time, baseline, ratio, goal, met or not.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) rows.push_back(run);
    }
    void Finalize() override {
        std::printf("\n%-44s %12s %12s %10s %8s  %-28s %s\n", "benchmark", "ns/call", "baseline ns",
                    "over ns", "ratio", "goal", "met");
        bool all = true;
        std::vector<const Run*> latencies;
        for (const Run& run : rows) {
            const std::string name = run.benchmark_name();
            auto c = [&](const char* k) {
                auto it = run.counters.find(k);
                return it == run.counters.end() ? 0.0 : static_cast<double>(it->second);
            };
            if (name.rfind("StoreWriteLatency", 0) == 0) {
                latencies.push_back(&run);
                continue;
            }
            std::string goal = "report; no allocation left";
            bool met = c("leaked_allocs") == 0.0;
            if (name.rfind("Processing", 0) == 0) {
                goal = "<= 10 ns over baseline";
                met = met && c("over_ns") <= 10.0;
            } else if (name.rfind("ParameterChange", 0) == 0) {
                goal = "median <= 2000 ns";
                met = met && c("ns") <= 2000.0;
            } else if (name.rfind("CfstrHit", 0) == 0) {
                goal = "report; no allocation";
            }
            all = all && met;
            const bool hasBaseline = c("baseline_ns") > 0.5;
            std::printf("%-44s %12.1f %12s %10.1f %8s  %-28s %s\n", name.c_str(), c("ns"),
                        hasBaseline ? std::to_string(c("baseline_ns")).substr(0, 8).c_str() : "-",
                        c("over_ns"),
                        hasBaseline ? std::to_string(c("ratio")).substr(0, 5).c_str() : "-",
                        goal.c_str(), met ? "yes" : "NO");
        }
        if (!latencies.empty()) {
            std::printf("\n%-28s %-18s %10s %10s %10s %10s  %-30s %s\n", "3000 setParameter(0)",
                        "design", "median us", "p99 us", "p99.9 us", "max us", "goal", "met");
        }
        for (const Run* run : latencies) {
            auto c = [&](const std::string& k) {
                auto it = run->counters.find(k);
                return it == run->counters.end() ? 0.0 : static_cast<double>(it->second);
            };
            const bool loaded = run->report_label != "idle";
            const bool met = !loaded || (c("p999_us") <= 50.0 && c("max_us") <= 1000.0);
            all = all && met;
            std::printf("%-28s %-18s %10.2f %10.2f %10.2f %10.2f  %-30s %s\n",
                        run->report_label.c_str(), "store file", c("p50_us"), c("p99_us"),
                        c("p999_us"), c("max_us"),
                        loaded ? "p99.9 <= 50 us, max <= 1000 us" : "report", met ? "yes" : "NO");
            std::printf("%-28s %-18s %10.2f %10.2f %10.2f %10.2f  %-30s %s\n",
                        run->report_label.c_str(), "floor (pwrite)", c("floor_p50_us"),
                        c("floor_p99_us"), c("floor_p999_us"), c("floor_max_us"), "floor", "-");
            std::printf("%-28s %-18s %10.2f %10.2f %10.2f %10.2f  %-30s %s\n",
                        run->report_label.c_str(), "earlier (rename)", c("earlier_p50_us"),
                        c("earlier_p99_us"), c("earlier_p999_us"), c("earlier_max_us"), "baseline",
                        "-");
        }
        std::printf("\nall goals met: %s\n", all ? "yes" : "NO");
    }

private:
    std::vector<Run> rows;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
