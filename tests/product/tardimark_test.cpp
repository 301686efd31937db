// Tardimark through its built binary, as a host drives it: only the entry
// point and the effect record. The store is isolated per test.
#include "testhost/tardimark.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#endif

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testhost/case_name.h"
#include "testhost/isolated_store.h"
#include "testhost/plugin_loader.h"
#include "testhost/recording_host.h"

#if defined(__SANITIZE_ADDRESS__)
#define VT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VT_ASAN 1
#endif
#endif

namespace testhost {
namespace {

class Tardimark : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lib.loaded()) << lib.error(); }
    void TearDown() override {
        for (AEffect* e : open) Dispatch(e, effClose);
    }

    AEffect* Create(float sampleRate = 0.0f) {
        AEffect* e = lib.main()(RecordingHost::callback());
        EXPECT_NE(e, nullptr);
        if (!e) return nullptr;
        open.push_back(e);
        if (sampleRate > 0.0f) Dispatch(e, effSetSampleRate, 0, 0, nullptr, sampleRate);
        return e;
    }
    void Close(AEffect* e) {
        EXPECT_EQ(Dispatch(e, effClose), 1);
        std::erase(open, e);
    }
    static void Block(AEffect* e, VstInt32 frames = 64) {
        std::vector<float> in(static_cast<std::size_t>(frames) * 2), out(in.size());
        float* inputs[2] = {in.data(), in.data() + frames};
        float* outputs[2] = {out.data(), out.data() + frames};
        e->processReplacing(e, inputs, outputs, frames);
    }
    static std::string Text(AEffect* e, VstInt32 opcode, VstInt32 index = 0) {
        char text[256];
        std::memset(text, 0, sizeof(text));
        Dispatch(e, opcode, index, 0, text);
        return text;
    }

    IsolatedStore store;  // before the library, so every instance sees it
    PluginLibrary lib = OpenTardimark();
    RecordingHost host;
    std::vector<AEffect*> open;
};

TEST_F(Tardimark, Identity) {
    AEffect* e = Create();
    EXPECT_EQ(e->uniqueID, 0x5674646D);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags, 0x18);
    EXPECT_EQ(e->numPrograms, 8);
    EXPECT_EQ(e->numParams, 3);
    EXPECT_EQ(e->version, 1);
    EXPECT_EQ(Dispatch(e, effGetEffectName, 0, 0, std::array<char, 64>{}.data()), 1);
    EXPECT_EQ(Text(e, effGetEffectName), "Tardimark");
    EXPECT_EQ(Text(e, effGetProductString), "Tardimark");
    EXPECT_EQ(Text(e, effGetVendorString), "Vantorel");
    EXPECT_EQ(Dispatch(e, effGetVendorVersion), 0x10003);
    EXPECT_EQ(Dispatch(e, effGetPlugCategory), 1);
    EXPECT_EQ(Dispatch(e, effGetVstVersion), 2400);
    for (VstInt32 p = 0; p < 8; ++p) {
        char name[64] = {};
        EXPECT_EQ(Dispatch(e, effGetProgramNameIndexed, p, 0, name), 1);
        EXPECT_STREQ(name, "Defaults");
    }
}

TEST_F(Tardimark, CanDoOnlyMidiEvents) {
    AEffect* e = Create();
    const std::pair<const char*, VstIntPtr> cases[] = {{"receiveVstMidiEvent", 1},
                                                       {"receiveVstEvents", 0},
                                                       {"receiveVstMidiEvents", 0},
                                                       {"receiveVstMidiEven", 0},
                                                       {"", 0}};
    for (const auto& [text, answer] : cases) {
        std::string buffer = text;
        EXPECT_EQ(Dispatch(e, effCanDo, 0, 0, buffer.data()), answer) << text;
    }
}

TEST_F(Tardimark, FreshInstanceShowsDefaults) {
    AEffect* e = Create();
    EXPECT_EQ(Delay(e), 0);
    const char* names[] = {"Samples", "Seconds", "Samples Or Seco"};
    const char* labels[] = {"", "seconds", ""};
    const char* displays[] = {"0", "0.000", "Samples"};
    for (VstInt32 i = 0; i < param::kCount; ++i) {
        EXPECT_EQ(Text(e, effGetParamName, i), names[i]);
        EXPECT_EQ(Text(e, effGetParamLabel, i), labels[i]);
        EXPECT_EQ(Text(e, effGetParamDisplay, i), displays[i]);
        EXPECT_EQ(e->getParameter(e, i), 0.0f);
    }
    // Reading creates the maker key but not the application key.
    EXPECT_TRUE(store.MakerKeyExists());
    EXPECT_FALSE(store.Bits("Samples"));
}

TEST_F(Tardimark, WorkedExampleAt48kHz) {
    AEffect* e = Create(48000.0f);
    EXPECT_EQ(Delay(e), 0);

    e->setParameter(e, param::kSamplesOrSeconds, 1.0f);
    e->setParameter(e, param::kSeconds, 0.25f);
    EXPECT_EQ(store.BitsOnceWritten("SamplesOrSeconds", 0x3F800000u), 0x3F800000u);
    EXPECT_EQ(store.BitsOnceWritten("Seconds", 0x3E800000u), 0x3E800000u);
    EXPECT_EQ(Delay(e), 12000) << "current at once, before any block";

    Block(e);
    EXPECT_EQ(Delay(e), 12000);
    EXPECT_EQ(Text(e, effGetParamDisplay, param::kSamplesOrSeconds), "Seconds");
    EXPECT_EQ(Text(e, effGetParamDisplay, param::kSeconds), "0.250");
    EXPECT_EQ(Text(e, effGetParamLabel, param::kSeconds), "seconds");

    e->setParameter(e, param::kSamplesOrSeconds, 0.0f);
    e->setParameter(e, param::kSamples, 0.5f);
    EXPECT_EQ(store.BitsOnceWritten("SamplesOrSeconds", 0u), 0u);
    EXPECT_EQ(store.BitsOnceWritten("Samples", BitsOf(2048.0f)), BitsOf(2048.0f));
    EXPECT_EQ(Delay(e), 2048);
    Block(e);
    EXPECT_EQ(Delay(e), 2048);
    EXPECT_EQ(Text(e, effGetParamDisplay, param::kSamples), "2048");

    AEffect* second = Create();
    EXPECT_EQ(Delay(second), 2048);
    EXPECT_EQ(second->getParameter(second, param::kSamples), 0.5f);
    EXPECT_EQ(second->getParameter(second, param::kSeconds), 0.25f);
    EXPECT_EQ(second->getParameter(second, param::kSamplesOrSeconds), 0.0f);
}

struct SecondsCase {
    float rate;
    float normalized;
    VstInt32 delay;
};

TEST_F(Tardimark, SecondsModeTruncatesAtTheRate) {
    const SecondsCase cases[] = {{44100, 0.1f, 4410}, {96000, 0.0001f, 9}, {48000, 1.0f, 48000}};
    for (const SecondsCase& c : cases) {
        AEffect* e = Create(c.rate);
        e->setParameter(e, param::kSamplesOrSeconds, 0.5f);  // plain 1: seconds
        e->setParameter(e, param::kSeconds, c.normalized);
        Block(e);
        EXPECT_EQ(Delay(e), c.delay) << c.rate << " Hz, " << c.normalized << " s";
        Close(e);
    }
}

TEST_F(Tardimark, SamplesModeRoundsTheNormalisedValue) {
    AEffect* e = Create();
    e->setParameter(e, param::kSamplesOrSeconds, 0.49f);  // plain 0: samples
    e->setParameter(e, param::kSamples, 1.0f);
    Block(e);
    EXPECT_EQ(Delay(e), 4096);
    e->setParameter(e, param::kSamples, 0.3f);
    EXPECT_EQ(store.BitsOnceWritten("Samples", BitsOf(1229.0f)), BitsOf(1229.0f));
    Block(e);
    EXPECT_EQ(Delay(e), 1229);
}

struct SeededCase {
    const char* name;
    float samples, seconds, mode;
    VstInt32 delay;  // right after construction, at 44100 Hz
};
inline std::ostream& operator<<(std::ostream& os, const SeededCase& c) { return os << c.name; }

class Seeded : public Tardimark, public ::testing::WithParamInterface<SeededCase> {};

TEST_P(Seeded, StoredValuesAreTakenAsTheyAre) {
    const SeededCase& c = GetParam();
    store.Seed("Samples", c.samples);
    store.Seed("Seconds", c.seconds);
    store.Seed("SamplesOrSeconds", c.mode);
    AEffect* e = Create();
    EXPECT_EQ(Delay(e), c.delay);
}

INSTANTIATE_TEST_SUITE_P(
    Store, Seeded,
    ::testing::Values(SeededCase{"FractionalSamplesTruncate", 100.7f, 0.5f, 0, 100},
                      SeededCase{"ModeOnePointNineIsSeconds", 100, 0.5f, 1.9f, 22050},
                      SeededCase{"ModeTwoIsSamples", 100, 0.5f, 2, 100},
                      SeededCase{"ModeMinusOneIsSamples", 100, 0.5f, -1, 100},
                      SeededCase{"NegativeSamples", -3, 0, 0, -3},
                      SeededCase{"HugeSamplesSaturate", 1e20f, 0, 0, INT32_MAX},
                      SeededCase{"HugeNegativeSecondsSaturate", 0, -1e20f, 1, INT32_MIN},
                      SeededCase{"NaNSamplesGiveZero", std::nanf(""), 0, 0, 0}),
    CaseName<SeededCase>);

TEST_F(Tardimark, StoredSecondsModeFollowsTheHostRate) {
    store.Seed("SamplesOrSeconds", 1.0f);
    store.Seed("Seconds", 0.5f);
    AEffect* e = Create();
    EXPECT_EQ(Delay(e), 22050);
    Dispatch(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(Delay(e), 24000) << "current at once, before any block";
    Block(e);
    EXPECT_EQ(Delay(e), 24000);
}

TEST_F(Tardimark, LatencyFollowsTheCurrentProgram) {
    AEffect* e = Create();
    e->setParameter(e, param::kSamples, 0.5f);
    Block(e);
    EXPECT_EQ(Delay(e), 2048);
    Dispatch(e, effSetProgram, 0, 3);
    EXPECT_EQ(Delay(e), 0) << "current at once, before any block";
    Block(e);
    EXPECT_EQ(Delay(e), 0);
    Dispatch(e, effSetProgram, 0, 0);
    EXPECT_EQ(Delay(e), 2048);
    Dispatch(e, effSetProgram, 0, 3);
    Close(e);  // every value set is in the store
    EXPECT_EQ(store.Bits("Samples"), BitsOf(2048.0f)) << "selection writes nothing";
}

TEST_F(Tardimark, OnlyTheThreeParametersReachTheStore) {
    AEffect* e = Create();
    e->setParameter(e, 3, 1.0f);
    e->setParameter(e, -1, 1.0f);
    EXPECT_EQ(e->getParameter(e, 3), 0.0f);
    Close(e);  // every value set is in the store
    EXPECT_FALSE(store.Bits("Samples"));
    EXPECT_FALSE(store.Bits("Seconds"));
    EXPECT_FALSE(store.Bits("SamplesOrSeconds"));
}

TEST_F(Tardimark, HostTraffic) {
    AEffect* e = Create();
    host.clear();
    e->setParameter(e, param::kSamples, 0.25f);
    e->setParameter(e, param::kSamplesOrSeconds, 1.0f);
    Block(e);
    EXPECT_TRUE(host.calls().empty()) << "no notification for a parameter or a latency change";
    Dispatch(e, effMainsChanged, 0, 1);
    const auto calls = host.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].effect, e);
    EXPECT_EQ(calls[0].opcode, audioMasterWantMidi);
    EXPECT_EQ(calls[0].value, 1);
    host.clear();
    Dispatch(e, effMainsChanged, 0, 0);
    EXPECT_TRUE(host.calls().empty());
}

TEST_F(Tardimark, PassesAudioThroughBitExact) {
    AEffect* e = Create();
    e->setParameter(e, param::kSamples, 0.5f);
    std::mt19937 random(7);
    for (VstInt32 frames : {1, 64, 511, 4096}) {
        // Any bit pattern, NaNs and denormals included, comes out unchanged.
        std::vector<std::uint32_t> bits(static_cast<std::size_t>(frames) * 2);
        for (auto& b : bits) b = static_cast<std::uint32_t>(random());
        std::vector<float> in(bits.size()), out(bits.size(), 0.0f);
        std::memcpy(in.data(), bits.data(), bits.size() * 4);
        float* inputs[2] = {in.data(), in.data() + frames};
        float* outputs[2] = {out.data(), out.data() + frames};
        e->processReplacing(e, inputs, outputs, frames);
        EXPECT_EQ(std::memcmp(out.data(), bits.data(), bits.size() * 4), 0) << frames;
        EXPECT_EQ(std::memcmp(in.data(), bits.data(), bits.size() * 4), 0) << "input changed";

        e->processReplacing(e, inputs, inputs, frames);  // in place
        EXPECT_EQ(std::memcmp(in.data(), bits.data(), bits.size() * 4), 0) << frames;
    }
}

TEST_F(Tardimark, RememberedValuesOutliveTheInstance) {
    AEffect* e = Create();
    e->setParameter(e, param::kSeconds, 0.75f);
    Dispatch(e, effSetProgram, 0, 5);
    e->setParameter(e, param::kSamples, 1.0f);
    Close(e);
    EXPECT_EQ(store.Bits("Seconds"), BitsOf(0.75f));
    EXPECT_EQ(store.Bits("Samples"), BitsOf(4096.0f));
    AEffect* next = Create();
    EXPECT_EQ(Delay(next), 4096);
}

// ---- The latency as a host reads it, without processing ----

// One step of a scripted host that never processes a block: it changes the
// effect through the dispatcher and the record, and reads initialDelay.
enum class Do {
    Rate,              // effSetSampleRate, value Hz
    BlockSizeAndRate,  // effSetBlockSizeAndSampleRate, index frames, value Hz
    Param,             // setParameter (index, value)
    Program,           // effSetProgram index
    Resume,            // effMainsChanged 1
    Suspend,           // effMainsChanged 0
    BlockSize,         // effSetBlockSize index
    Rename,            // effSetProgramName
    Texts,             // every text, name and value query a host makes
    Poke,              // writes index into initialDelay, to see who rewrites it
    SecondInstance,    // the following steps go to a new instance
    Expect             // initialDelay must be index
};
struct Step {
    Do what;
    VstInt32 index = 0;
    float value = 0.0f;
};
struct LatencyCase {
    const char* name;
    bool seeded;  // the store holds the three values below before the first instance
    float samples, seconds, mode;
    std::vector<Step> steps;
};
inline std::ostream& operator<<(std::ostream& os, const LatencyCase& c) { return os << c.name; }

class LatencyAsReadByTheHost : public Tardimark, public ::testing::WithParamInterface<LatencyCase> {
protected:
    void Run(AEffect*& e, const Step& s) {
        switch (s.what) {
            case Do::Rate: Dispatch(e, effSetSampleRate, 0, 0, nullptr, s.value); break;
            case Do::BlockSizeAndRate:
                Dispatch(e, effSetBlockSizeAndSampleRate, 0, s.index, nullptr, s.value);
                break;
            case Do::Param: e->setParameter(e, s.index, s.value); break;
            case Do::Program: Dispatch(e, effSetProgram, 0, s.index); break;
            case Do::Resume: Dispatch(e, effMainsChanged, 0, 1); break;
            case Do::Suspend: Dispatch(e, effMainsChanged, 0, 0); break;
            case Do::BlockSize: Dispatch(e, effSetBlockSize, 0, s.index); break;
            case Do::Rename: {
                std::string name = "Renamed";
                Dispatch(e, effSetProgramName, 0, 0, name.data());
                break;
            }
            case Do::Texts:
                for (VstInt32 i = 0; i < param::kCount; ++i) {
                    Text(e, effGetParamDisplay, i);
                    Text(e, effGetParamName, i);
                    Text(e, effGetParamLabel, i);
                    static_cast<void>(e->getParameter(e, i));
                }
                Text(e, effGetProgramName);
                Text(e, effGetProgramNameIndexed, 3);
                Text(e, effGetEffectName);
                Text(e, effGetVendorString);
                Dispatch(e, effGetProgram);
                Dispatch(e, effGetVendorVersion);
                break;
            case Do::Poke:
                std::atomic_ref<VstInt32>(e->initialDelay)
                    .store(s.index, std::memory_order_relaxed);
                break;
            case Do::SecondInstance:
                e = Create();
                host.clear();  // the entry point's version handshake
                break;
            case Do::Expect: break;
        }
    }
};

TEST_P(LatencyAsReadByTheHost, IsCurrentAfterEveryStep) {
    const LatencyCase& c = GetParam();
    if (c.seeded) {
        store.Seed("Samples", c.samples);
        store.Seed("Seconds", c.seconds);
        store.Seed("SamplesOrSeconds", c.mode);
    }
    AEffect* e = Create();
    host.clear();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        Run(e, s);
        if (s.what == Do::Expect) {
            EXPECT_EQ(Delay(e), s.index) << "at step " << i;
        }
    }
    // Only resume talks to the host, and only to ask for MIDI events.
    for (const HostCall& call : host.calls()) EXPECT_EQ(call.opcode, audioMasterWantMidi);
}

// Laid out as a script: a host call, then what the host must read.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Host, LatencyAsReadByTheHost,
    ::testing::Values(
        LatencyCase{"WorkedExampleAt48kHz", false, 0, 0, 0,
                    {{Do::Rate, 0, 48000}, {Do::Expect, 0},
                     {Do::Param, param::kSamplesOrSeconds, 1.0f}, {Do::Expect, 0},  // seconds: 0 s
                     {Do::Param, param::kSeconds, 0.25f}, {Do::Expect, 12000},
                     {Do::Param, param::kSamplesOrSeconds, 0.0f}, {Do::Expect, 0},  // samples: 0
                     {Do::Param, param::kSamples, 0.5f}, {Do::Expect, 2048},
                     {Do::SecondInstance}, {Do::Expect, 2048}}},
        LatencyCase{"StoredSecondsFollowTheRate", true, 100, 0.5f, 1,
                    {{Do::Expect, 22050},
                     {Do::Rate, 0, 48000}, {Do::Expect, 24000},
                     {Do::Rate, 0, 96000}, {Do::Expect, 48000},
                     {Do::BlockSizeAndRate, 512, 48000}, {Do::Expect, 24000}}},
        LatencyCase{"StoredSecondsFollowTheRateAcrossResumes", true, 100, 0.5f, 1,
                    {{Do::Resume}, {Do::Expect, 22050},
                     {Do::Rate, 0, 48000}, {Do::Resume}, {Do::Expect, 24000},
                     {Do::Suspend}, {Do::BlockSizeAndRate, 256, 96000}, {Do::Resume},
                     {Do::Expect, 48000}}},
        // A fresh instance per application, resumed at 44100 Hz before the
        // parameters and the project's rate are set; read once, then processed.
        LatencyCase{"EditorResumesFirstThenSetsRate", true, 300, 0.75f, 0,
                    {{Do::Expect, 300}, {Do::Resume},
                     {Do::Param, param::kSamplesOrSeconds, 1.0f},
                     {Do::Param, param::kSeconds, 0.1f},
                     {Do::Param, param::kSamples, 0.0f},
                     {Do::Expect, 4410},
                     {Do::Rate, 0, 48000}, {Do::Expect, 4800}}},
        LatencyCase{"ProgramSelection", false, 0, 0, 0,
                    {{Do::Param, param::kSamples, 0.5f}, {Do::Expect, 2048},
                     {Do::Program, 3}, {Do::Expect, 0},
                     {Do::Param, param::kSamplesOrSeconds, 1.0f},
                     {Do::Param, param::kSeconds, 0.5f}, {Do::Expect, 22050},
                     {Do::Program, 0}, {Do::Expect, 2048},
                     {Do::Program, 3}, {Do::Expect, 22050}}},
        // A value the effect would never compute shows who rewrites it.
        LatencyCase{"CallsThatChangeNoInputLeaveIt", true, 100, 0.5f, 1,
                    {{Do::Poke, -7}, {Do::BlockSize, 64}, {Do::Rename}, {Do::Texts},
                     {Do::Suspend}, {Do::Param, 3, 1.0f}, {Do::Param, -1, 1.0f},
                     {Do::Program, 8}, {Do::Program, -1}, {Do::Expect, -7},
                     {Do::Resume}, {Do::Expect, 22050}}}),
    CaseName<LatencyCase>);
// clang-format on

// ---- Host threads racing each other ----

// Names and programs for the races: program 0 has a 31-character name,
// program 1 a one-character one.
void NamePrograms(AEffect* e) {
    std::string longName(31, 'A'), shortName = "B";
    Dispatch(e, effSetProgram, 0, 1);
    Dispatch(e, effSetProgramName, 0, 0, shortName.data());
    Dispatch(e, effSetProgram, 0, 0);
    Dispatch(e, effSetProgramName, 0, 0, longName.data());
}

// Switches between programs 0 and 1 until told to stop; constructed once
// it has switched a thousand times, so that the race has begun.
class ProgramSwitcher {
public:
    explicit ProgramSwitcher(AEffect* e)
        : thread_([this, e] {
              for (VstIntPtr p = 0; !stop_.load(std::memory_order_relaxed); p ^= 1) {
                  Dispatch(e, effSetProgram, 0, p);
                  switches_.fetch_add(1, std::memory_order_relaxed);
              }
          }) {
        while (switches_.load(std::memory_order_relaxed) < 1000) std::this_thread::yield();
    }
    ~ProgramSwitcher() {
        stop_.store(true);
        thread_.join();
    }
    ProgramSwitcher(const ProgramSwitcher&) = delete;
    ProgramSwitcher& operator=(const ProgramSwitcher&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> switches_{0};
    std::thread thread_;
};

TEST_F(Tardimark, ProgramNameIsTerminatedWhileProgramsSwitch) {
    AEffect* e = Create();
    NamePrograms(e);
    int unterminated = 0;
    {
        ProgramSwitcher switcher(e);
        for (int i = 0; i < 1000000; ++i) {
            char name[64];
            std::memset(name, 'X', sizeof name);
            Dispatch(e, effGetProgramName, 0, 0, name);
            if (!std::memchr(name, 0, 32)) ++unterminated;
        }
    }
    EXPECT_EQ(unterminated, 0) << "names handed over without their NUL";
}

// The store must hold what the user set, whichever program was current
// when the value was stored: each value, as a new instance starts from it,
// and the last one in the store after the close.
TEST_F(Tardimark, RemembersTheValueItStoredWhileProgramsSwitch) {
    AEffect* e = Create();
    int wrong = 0;
    {
        ProgramSwitcher switcher(e);
        for (int i = 1; i <= 400; ++i) {
            const float normalised = static_cast<float>(i) / 4096.0f;  // plain i
            e->setParameter(e, param::kSamples, normalised);
            AEffect* next = Create();
            if (next->getParameter(next, param::kSamples) != normalised) ++wrong;
            Close(next);
        }
    }
    Close(e);
    EXPECT_EQ(wrong, 0) << "remembered values the user never set";
    EXPECT_EQ(store.Bits("Samples"), BitsOf(400.0f));
}

// ---- The store writer, as hosts and other processes see it ----

// The threads of this process.
int ThreadCount() {
#if defined(_WIN32)
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    int count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snapshot);
    return count;
#else
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
#endif
}

// Whether another process reads the value's bits from the store within
// `patience`: on Linux a forked process that reads the store file itself;
// under Windows this one, through the registry, which every process shares.
bool SeenByAnotherProcess(const char* name, std::uint32_t bits,
                          std::chrono::milliseconds patience = std::chrono::seconds(10)) {
#if defined(_WIN32)
    return IsolatedStore::BitsOnceWritten(name, bits, patience) == bits;
#else
    const pid_t pid = fork();
    if (pid == 0) _exit(IsolatedStore::BitsOnceWritten(name, bits, patience) == bits ? 0 : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
#endif
}

// Each value set, while the instance stays open, is read by another process
// soon after (within a bound of 100 ms, polled here with ample patience),
// and starts every new instance of this process from the start.
TEST_F(Tardimark, ValuesSetReachOtherProcessesAndNewInstancesWhileOpen) {
    AEffect* e = Create();
    for (const float normalised : {0.25f, 0.5f, 0.125f}) {
        e->setParameter(e, param::kSamples, normalised);
        e->setParameter(e, param::kSeconds, normalised);
        AEffect* next = Create();
        EXPECT_EQ(next->getParameter(next, param::kSamples), normalised);
        EXPECT_EQ(next->getParameter(next, param::kSeconds), normalised);
        Close(next);
        EXPECT_TRUE(SeenByAnotherProcess("Samples", BitsOf(normalised * 4096.0f))) << normalised;
        EXPECT_TRUE(SeenByAnotherProcess("Seconds", BitsOf(normalised))) << normalised;
    }
}

// When the close of the last instance returns, every value set is in the
// store and the writer's thread is gone, so the host may unload the library
// at once; the next load starts from the values.
TEST(StoreWriter, LastCloseWritesEveryValueAndLeavesNoThreadBehind) {
    IsolatedStore store;
    RecordingHost host;
    // Counted after a first load, instance and close: a runtime may keep a
    // thread of its own from the first thread made on (ThreadSanitizer's).
    {
        PluginLibrary lib = OpenTardimark();
        ASSERT_TRUE(lib.loaded()) << lib.error();
        AEffect* e = lib.main()(RecordingHost::callback());
        ASSERT_NE(e, nullptr);
        Dispatch(e, effClose);
    }
    const int threadsBefore = ThreadCount();
    for (int load = 0; load < 3; ++load) {
        SCOPED_TRACE("load " + std::to_string(load));
        PluginLibrary lib = OpenTardimark();
        ASSERT_TRUE(lib.loaded()) << lib.error();
        // Counted once loaded: Wine's loader may keep a thread of its own.
        const int threadsLoaded = ThreadCount();
        AEffect* first = lib.main()(RecordingHost::callback());
        AEffect* second = lib.main()(RecordingHost::callback());
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->getParameter(first, param::kSeconds), static_cast<float>(load) / 8.0f);
        EXPECT_GT(ThreadCount(), threadsLoaded) << "no writer thread while instances are open";
        const float value = static_cast<float>(load + 1) / 8.0f;
        first->setParameter(first, param::kSeconds, value);
        second->setParameter(second, param::kSamplesOrSeconds, static_cast<float>(load % 2));
        Dispatch(second, effClose);
        Dispatch(first, effClose);
        EXPECT_EQ(store.Bits("Seconds"), BitsOf(value));
        EXPECT_EQ(store.Bits("SamplesOrSeconds"), BitsOf(static_cast<float>(load % 2)));
        EXPECT_EQ(ThreadCount(), threadsLoaded) << "a thread outlived the last close";
    }
#if !defined(_WIN32)
    EXPECT_EQ(ThreadCount(), threadsBefore);
#else
    static_cast<void>(threadsBefore);
#endif
}

#if !defined(_WIN32)
// A host forks (to start a helper) while its other threads set parameters
// and open and close instances. The child sets a value through an instance
// it inherited, which is in the store when the call returns (the child has
// no writer thread), closes it and exits; it never hangs. A child that
// outlives its deadline is killed, and fails.
TEST_F(Tardimark, ForkedChildWritesAndExitsWhateverTheParentWasDoing) {
    AEffect* e = Create();
    e->setParameter(e, param::kSeconds, 0.0f);
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        for (std::uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            e->setParameter(e, param::kSamples, static_cast<float>(i % 4097) / 4096.0f);
            e->setParameter(e, param::kSamplesOrSeconds, static_cast<float>(i % 2));
        }
    });
    std::thread opener([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            AEffect* other = lib.main()(RecordingHost::callback());
            if (other) Dispatch(other, effClose);
        }
    });
    std::mt19937 random(16);
    int hung = 0, failed = 0;
    for (int round = 1; round <= 30; ++round) {
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30000)(random)));
        const float value = static_cast<float>(round) / 32.0f;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Only this thread exists here. It makes no instance: the parent's
            // other threads may have held the literal cache's lock.
            e->setParameter(e, param::kSeconds, value);
            const bool stored = IsolatedStore::Bits("Seconds") == BitsOf(value);
            Dispatch(e, effClose);
#if defined(VT_ASAN)
            // The leak check at exit would report the objects that only the
            // parent's other threads held (instances they were making).
            _exit(stored ? 0 : 1);
#else
            std::exit(stored ? 0 : 1);
#endif
        }
        int status = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        pid_t done = 0;
        while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (done == 0) {
            ++hung;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failed;
        }
    }
    stop = true;
    setter.join();
    opener.join();
    EXPECT_EQ(hung, 0) << "children that never ended";
    EXPECT_EQ(failed, 0) << "children whose value was not in the store";
}
#endif

}  // namespace
}  // namespace testhost
