// Tardimark's built VST3 bundle as hosts drive it: one row per host
// scenario, a named sequence of host calls (through the host kit and the
// bundle only) and what must hold after it. Every scenario has a store of
// remembered values of its own, and ends with the plug-in holding no
// reference to the host's objects.
//
// Remembered values are plain values (whole samples, seconds, the mode as
// 0 or 1). They may reach the store after the call that changed them
// (a writer off the audio thread): a value that must be written is polled
// for with a deadline, and one that must not is looked at only after the
// instance is released, when everything pending has been written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "testhost/case_name.h"
#include "testhost/isolated_store.h"
#include "testhost/plugin_loader.h"
#include "testhost/recording_host.h"
#include "testhost/tardimark.h"
#include "testhost/tardimark_vst3.h"
#include "tools/vsthost/vst3_component_handler.h"
#include "tools/vsthost/vst3_host_application.h"
#include "tools/vsthost/vst3_instance.h"
#include "tools/vsthost/vst3_memory_stream.h"
#include "tools/vsthost/vst3_module.h"
#include "tools/vsthost/vst3_process_buffers.h"
#include "tools/vsthost/vst3_text.h"

namespace testhost {
namespace {

using vst3host::Buses;
using vst3host::ComponentHandler;
using vst3host::HostApplication;
using vst3host::Instance;
using vst3host::MemoryStream;
using vst3host::Module;
using vst3host::ProcessBuffers;
using vst3param::kSamples;
using vst3param::kSamplesOrSeconds;
using vst3param::kSeconds;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
// How long a remembered value may take to reach the store.
constexpr auto kStoreDeadline = std::chrono::seconds(2);
// What Ardour writes before a component's state in its own container.
constexpr std::size_t kContainerHeader = 48;

// One instance of the bundle's class with a handler of its own.
struct Plugin {
    Plugin(Module& module, const char* cid, HostApplication& app)
        : instance(module.factory(), cid, app, handler) {}
    ~Plugin() {
        instance.teardown();
        EXPECT_EQ(handler.references(), 0) << "references to the handler kept";
    }

    vst3::IComponent& component() { return *instance.component(); }
    vst3::IEditController& controller() { return *instance.controller(); }
    vst3::IAudioProcessor& processor() { return *instance.processor(); }
    // The text the controller shows for the parameter's current value.
    std::string shown(vst3::ParamID id) {
        vst3::String128 text{};
        controller().getParamStringByValue(id, controller().getParamNormalized(id), text);
        return vst3host::ToUtf8(text);
    }

    ComponentHandler handler;
    Instance instance;
    Buses buses;
};

struct Change {
    vst3::ParamID id;
    std::int32_t offset;
    double value;
};

class Session {
public:
    Session() : module_(TardimarkBundle()) {
        for (const auto& c : module_.classes())
            if (vst3host::FieldText(c.info.category) == vst3::kAudioModuleClass)
                std::memcpy(cid_, c.info.cid, sizeof cid_);
    }
    ~Session() { EXPECT_EQ(app.references(), 0) << "references to the host application kept"; }

    Module& module() { return module_; }
    // Created by the factory, nothing called yet.
    std::unique_ptr<Plugin> Make() { return std::make_unique<Plugin>(module_, cid_, app); }
    // Ardour's instantiation, up to the state sync.
    std::unique_ptr<Plugin> Instantiate() {
        auto p = Make();
        p->buses = p->instance.instantiate();
        return p;
    }
    // Instantiated, set up and activated.
    std::unique_ptr<Plugin> Start(double rate = kRate) {
        auto p = Instantiate();
        p->instance.start(rate, kBlock, p->buses);
        return p;
    }
    // One block of silence with the changes; answers process's answer.
    static vst3::tresult Block(Plugin& p, int frames = kBlock, std::vector<Change> changes = {}) {
        ProcessBuffers buffers({2}, {2}, kBlock, false, kRate);
        for (const auto& c : changes) buffers.inputChanges().add(c.id, c.offset, c.value);
        return p.instance.process(buffers, frames);
    }
    // The component's state as Ardour saves it: getState on a stream that
    // already holds Ardour's header, the chunk being what follows it.
    static std::vector<char> SavedState(Plugin& p) {
        MemoryStream stream(std::vector<char>(kContainerHeader, 'H'), kContainerHeader);
        EXPECT_EQ(p.component().getState(&stream), vst3::kResultOk);
        const std::vector<char>& bytes = stream.bytes();
        EXPECT_EQ(std::vector<char>(bytes.begin(), bytes.begin() + kContainerHeader),
                  std::vector<char>(kContainerHeader, 'H'))
            << "getState wrote over the header before its position";
        return {bytes.begin() + kContainerHeader, bytes.end()};
    }

    // Every scenario's own store, made before the module is loaded.
    IsolatedStore store;
    HostApplication app{"Ardour"};

private:
    Module module_;
    char cid_[16] = {};
};

std::optional<float> Remembered(const char* name) {
    const auto bits = IsolatedStore::Bits(name);
    if (!bits) return std::nullopt;
    float v = 0.0f;
    std::memcpy(&v, &*bits, sizeof v);
    return v;
}

// The remembered value becomes `value` within the deadline.
::testing::AssertionResult RememberedBecomes(const char* name, float value) {
    const auto until = std::chrono::steady_clock::now() + kStoreDeadline;
    std::optional<float> now;
    for (;;) {
        now = Remembered(name);
        if (now == value) return ::testing::AssertionSuccess();
        if (std::chrono::steady_clock::now() > until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ::testing::AssertionFailure()
           << name << " remembered as " << (now ? std::to_string(*now) : "nothing") << ", not "
           << value;
}

// The input of a pass-through check: signed zeros, subnormals, full scale,
// then a tone with a little noise, different in each channel.
float Sample(int channel, int frame) {
    constexpr float kTiny = std::numeric_limits<float>::denorm_min();
    constexpr float kSpecial[] = {0.0f, -0.0f, kTiny, -kTiny, 1.0f, -1.0f, 1.0e-39f};
    if (frame < 7) return kSpecial[(frame + channel) % 7];
    return 0.5f * std::sin(0.01f * static_cast<float>(frame * (channel + 1))) +
           1.0e-4f * static_cast<float>((frame * 7919 + channel * 104729) % 101);
}

// --- The scenarios --------------------------------------------------------

// Ardour's instantiation (two initialize calls on the one object), set-up
// and activation: the latency read there is the remembered one.
void ArdourInstantiation(Session& s) {
    IsolatedStore::Seed("Samples", 1229.0f);
    auto p = s.Start();
    EXPECT_TRUE(p->instance.singleObject());
    EXPECT_EQ(p->instance.hostLatency(), 1229u);
    EXPECT_EQ(p->shown(kSamples), "1229");
    EXPECT_EQ(p->shown(kSamplesOrSeconds), "Samples");
    EXPECT_EQ(p->handler.restarts(), 0);
    EXPECT_EQ(Session::Block(*p), vst3::kResultOk);
    EXPECT_EQ(p->handler.restarts(), 0);
}

// Ardour opens a session: activation and the latency read come before the
// saved state. The restored latency reaches the host through a restart
// asked for from the next block, never from setState, and the user's
// remembered values stay as they are.
void SessionRestore(Session& s) {
    IsolatedStore::Seed("Samples", 1229.0f);
    std::vector<char> saved;
    {
        auto before = s.Instantiate();
        saved = Session::SavedState(*before);
    }
    ASSERT_FALSE(saved.empty());
    IsolatedStore::Seed("Samples", 100.0f);  // the user's choice since

    auto p = s.Start();
    EXPECT_EQ(p->instance.hostLatency(), 100u);
    MemoryStream component(saved), controller(saved);
    EXPECT_EQ(p->component().setState(&component), vst3::kResultOk);
    EXPECT_EQ(p->controller().setComponentState(&controller), vst3::kResultOk);
    EXPECT_EQ(p->handler.restarts(), 0) << "restartComponent from setState";
    EXPECT_EQ(p->shown(kSamples), "1229");

    // The host asks for the latency only when told (a read here would tell
    // the plug-in that the host knows it).
    EXPECT_EQ(Session::Block(*p), vst3::kResultOk);
    EXPECT_EQ(p->handler.latencyRestarts(), 1);
    EXPECT_EQ(p->handler.restartsInProcess(), 1);
    EXPECT_EQ(p->instance.hostLatency(), 1229u);
    EXPECT_EQ(p->processor().getLatencySamples(), 1229u);
    p.reset();
    EXPECT_EQ(Remembered("Samples"), 100.0f) << "a restore was remembered";
}

// Automation inside a block: the latency follows, the host is told from
// that block, and the value is remembered for the next instance.
void AutomationInProcess(Session& s) {
    auto p = s.Start();
    EXPECT_EQ(p->instance.hostLatency(), 0u);
    EXPECT_EQ(Session::Block(*p, kBlock, {{kSamples, 17, 0.5}}), vst3::kResultOk);
    EXPECT_EQ(p->handler.latencyRestarts(), 1);
    EXPECT_EQ(p->handler.restartsInProcess(), 1);
    EXPECT_EQ(p->instance.hostLatency(), 2048u);
    EXPECT_EQ(Session::Block(*p), vst3::kResultOk);
    EXPECT_EQ(p->handler.restarts(), 1) << "a restart without a change";
    EXPECT_TRUE(RememberedBecomes("Samples", 2048.0f));
    p.reset();
    EXPECT_EQ(s.Start()->instance.hostLatency(), 2048u);
}

// Seconds mode: a new sample rate, set while inactive, gives the latency at
// that rate, read when the instance is activated again.
void SecondsAtANewRate(Session& s) {
    IsolatedStore::Seed("SamplesOrSeconds", 1.0f);
    IsolatedStore::Seed("Seconds", 0.1f);
    auto p = s.Start(48000.0);
    EXPECT_EQ(p->instance.hostLatency(), 4800u);
    p->instance.deactivate();
    EXPECT_EQ(p->instance.setupProcessing(44100.0, kBlock), vst3::kResultOk);
    EXPECT_EQ(p->processor().getLatencySamples(), 4410u);
    p->instance.activate();
    EXPECT_EQ(p->instance.hostLatency(), 4410u);
    EXPECT_EQ(Session::Block(*p), vst3::kResultOk);
    EXPECT_EQ(p->instance.hostLatency(), 4410u);
    EXPECT_EQ(p->processor().getLatencySamples(), 4410u);
}

// Ardour's scanner: the class listed, one instance initialised, asked for
// its processor, sample size and buses, switched off without ever being
// on, terminated. No controller, no activation, nothing remembered.
void Scanner(Session& s) {
    const auto classes = s.module().classes();
    ASSERT_EQ(classes.size(), 1u);
    ASSERT_TRUE(classes[0].info2.has_value());
    EXPECT_EQ(vst3host::FieldText(classes[0].info2->name), "Tardimark");
    EXPECT_EQ(vst3host::FieldText(classes[0].info2->vendor), "Vantorel");
    EXPECT_EQ(vst3host::FieldText(classes[0].info2->version), "1.0.3");
    EXPECT_EQ(vst3host::FieldText(classes[0].info2->subCategories).rfind("Fx", 0), 0u);

    auto p = s.Make();
    EXPECT_EQ(p->instance.initialize(), vst3::kResultOk);
    p->instance.findProcessor();
    EXPECT_EQ(p->processor().canProcessSampleSize(vst3::kSample32), vst3::kResultOk);
    const Buses buses = p->instance.readBuses();
    EXPECT_EQ(buses.inputChannels(), std::vector<int>{2});
    EXPECT_EQ(buses.outputChannels(), std::vector<int>{2});
    EXPECT_TRUE(buses.eventIn.empty() && buses.eventOut.empty());
    EXPECT_EQ(p->processor().setProcessing(0), vst3::kResultOk);
    EXPECT_EQ(p->component().setActive(0), vst3::kResultOk);
    p.reset();
    EXPECT_NE(IsolatedStore::Query("Samples").status, ERROR_SUCCESS) << "the scan wrote";
}

// Audio through the instance bit for bit, in place and with separate
// buffers, in a full block and a short one.
void PassThrough(Session& s) {
    auto p = s.Start();
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
        ProcessBuffers buffers({2}, {2}, kBlock, inPlace, kRate);
        for (const int frames : {kBlock, 7}) {
            std::vector<float> want[2];
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < frames; ++i) {
                    buffers.input(0, c)[i] = Sample(c, i);
                    want[c].push_back(Sample(c, i));
                }
                if (!inPlace) std::fill_n(buffers.output(0, c), kBlock, 0.5f);
            }
            ASSERT_EQ(p->instance.process(buffers, frames), vst3::kResultOk);
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(std::memcmp(buffers.output(0, c), want[c].data(),
                                      want[c].size() * sizeof(float)),
                          0)
                    << "channel " << c << ", " << frames << " frames";
        }
    }
}

// A block of no frames takes its parameter changes and touches no audio.
void EmptyBlock(Session& s) {
    auto p = s.Start();
    ProcessBuffers buffers({2}, {2}, kBlock, false, kRate);
    for (int c = 0; c < 2; ++c) std::fill_n(buffers.output(0, c), kBlock, 0.25f);
    buffers.inputChanges().add(kSamples, 0, 0.5);
    EXPECT_EQ(p->instance.process(buffers, 0), vst3::kResultOk);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(std::count(buffers.output(0, c), buffers.output(0, c) + kBlock, 0.25f), kBlock);
    EXPECT_EQ(p->instance.hostLatency(), 2048u);
}

// The 2.4 build and the VST3 build remember the same values: each starts
// from what the other set last.
void SharedWithTheOtherFormat(Session& s) {
    RecordingHost host;
    PluginLibrary vst2 = OpenTardimark();
    ASSERT_TRUE(vst2.loaded()) << vst2.error();
    {
        AEffect* e = vst2.main()(RecordingHost::callback());
        ASSERT_NE(e, nullptr);
        e->setParameter(e, param::kSamples, 0.25f);
        Dispatch(e, effClose);
    }
    auto p = s.Start();
    EXPECT_EQ(p->instance.hostLatency(), 1024u);
    EXPECT_EQ(Session::Block(*p, kBlock, {{kSamples, 0, 0.75}}), vst3::kResultOk);
    p.reset();
    EXPECT_TRUE(RememberedBecomes("Samples", 3072.0f));
    AEffect* e = vst2.main()(RecordingHost::callback());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getParameter(e, param::kSamples), 0.75f);
    Dispatch(e, effMainsChanged, 0, 1);
    EXPECT_EQ(Delay(e), 3072);
    Dispatch(e, effClose);
}

// A host that initialises the one object once and terminates it once.
void SingleInitialize(Session& s) {
    auto p = s.Make();
    EXPECT_EQ(p->instance.initialize(), vst3::kResultOk);
    p->instance.findController(false);
    EXPECT_EQ(p->instance.setHandler(), vst3::kResultOk);
    p->instance.findProcessor();
    p->buses = p->instance.readBuses();
    EXPECT_EQ(p->instance.readParameters().size(), 3u);
    p->instance.start(kRate, kBlock, p->buses);
    EXPECT_EQ(Session::Block(*p, kBlock, {{kSamples, 0, 1.0}}), vst3::kResultOk);
    EXPECT_EQ(p->instance.hostLatency(), 4096u);
}

// Restores on the session thread between the end of a block and the
// host's latency read after it (Ardour reads it after the block, on the
// audio thread, while a restore takes no lock): the host read the value of
// the restore in between, so the last restore's value must be announced
// again, though it equals the one the plug-in announced before.
void RestoreBetweenBlockAndRead(Session& s) {
    std::vector<char> states[2];
    for (int i = 0; i < 2; ++i) {
        IsolatedStore::Seed("Samples", i == 0 ? 100.0f : 1229.0f);
        states[i] = Session::SavedState(*s.Instantiate());
    }
    IsolatedStore::Seed("Samples", 100.0f);
    auto p = s.Start();
    EXPECT_EQ(p->instance.hostLatency(), 100u);
    const auto restore = [&](const std::vector<char>& state) {
        MemoryStream component(state), controller(state);
        EXPECT_EQ(p->component().setState(&component), vst3::kResultOk);
        EXPECT_EQ(p->controller().setComponentState(&controller), vst3::kResultOk);
    };
    ProcessBuffers buffers({2}, {2}, kBlock, false, kRate);
    restore(states[1]);
    EXPECT_EQ(p->instance.callProcess(buffers, kBlock), vst3::kResultOk);
    EXPECT_EQ(p->handler.latencyRestarts(), 1);
    restore(states[0]);
    p->instance.finishBlock(buffers, kBlock);
    EXPECT_EQ(p->instance.hostLatency(), 100u);
    restore(states[1]);
    EXPECT_EQ(Session::Block(*p), vst3::kResultOk);
    EXPECT_EQ(p->instance.hostLatency(), 1229u) << "the last restore never reached the host";
}

// A session restored while the audio thread processes (the restore takes
// no lock the audio thread would wait for): the plug-in's latency ends at
// the last restored value, and every restart comes from inside a block.
// (Whether the host's latency follows depends on where the restores fall
// against the host's reads: RestoreBetweenBlockAndRead.)
void RestoreWhileProcessing(Session& s) {
    std::vector<char> states[2];
    for (int i = 0; i < 2; ++i) {
        IsolatedStore::Seed("Samples", i == 0 ? 100.0f : 1229.0f);
        states[i] = Session::SavedState(*s.Instantiate());
    }
    auto p = s.Start();
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        ProcessBuffers buffers({2}, {2}, kBlock, false, kRate);
        for (; !stop.load(); blocks.fetch_add(1)) p->instance.process(buffers, kBlock);
    });
    // Restores go on until the audio thread has processed a good many
    // blocks among them; the last restores the second state.
    for (int round = 0; round < 100 || blocks.load() < 100 || round % 2 == 1; ++round) {
        MemoryStream component(states[round % 2]), controller(states[round % 2]);
        p->component().setState(&component);
        p->controller().setComponentState(&controller);
    }
    stop.store(true);
    audio.join();
    EXPECT_EQ(Session::Block(*p), vst3::kResultOk);
    EXPECT_EQ(p->processor().getLatencySamples(), 1229u);
    EXPECT_EQ(p->handler.restarts(), p->handler.restartsInProcess());
    EXPECT_EQ(p->shown(kSamples), "1229");
}

struct Scenario {
    const char* name;
    void (*run)(Session&);
};

const Scenario kScenarios[] = {
    {"ArdourInstantiation", ArdourInstantiation},
    {"SessionRestore", SessionRestore},
    {"AutomationInProcess", AutomationInProcess},
    {"SecondsAtANewRate", SecondsAtANewRate},
    {"Scanner", Scanner},
    {"PassThrough", PassThrough},
    {"EmptyBlock", EmptyBlock},
    {"SharedWithTheOtherFormat", SharedWithTheOtherFormat},
    {"SingleInitialize", SingleInitialize},
    {"RestoreBetweenBlockAndRead", RestoreBetweenBlockAndRead},
    {"RestoreWhileProcessing", RestoreWhileProcessing},
};

// A scenario prints as its name (in test lists and failures).
[[maybe_unused]] void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class BundleScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(BundleScenario, Holds) {
    Session session;
    GetParam().run(session);
}

INSTANTIATE_TEST_SUITE_P(Tardimark, BundleScenario, ::testing::ValuesIn(kScenarios),
                         CaseName<Scenario>);

}  // namespace
}  // namespace testhost
