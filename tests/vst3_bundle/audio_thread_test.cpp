// Tardimark's built VST3 bundle on a host's audio thread, through the host
// kit: once the instance is warm, every call a host makes there makes no
// system call (the thread runs under testhost/system_call_trap.h) and
// allocates nothing (the process's allocation functions counted; the
// module's operator new and delete are this executable's, as in any host).
//
// Warm means what a host has done before its audio thread runs: the
// instantiation, set-up and activation, and one block that changed each
// parameter and had the latency announced. On the audio thread then: blocks
// whose parameter queues change all three parameters (the mode flipping,
// so the latency changes and is announced from nearly every block, and the
// host reads it after the block), the latency read, the conversion of a
// plain value, and now and then the re-activation a host makes there when
// its connections change.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

#include "alloc/alloc_counter.h"
#include "testhost/isolated_store.h"
#include "testhost/system_call_trap.h"
#include "testhost/tardimark_vst3.h"
#include "tools/vsthost/vst3_component_handler.h"
#include "tools/vsthost/vst3_host_application.h"
#include "tools/vsthost/vst3_instance.h"
#include "tools/vsthost/vst3_module.h"
#include "tools/vsthost/vst3_process_buffers.h"
#include "tools/vsthost/vst3_text.h"

namespace testhost {
namespace {

using vst3param::kSamples;
using vst3param::kSamplesOrSeconds;
using vst3param::kSeconds;

constexpr double kRate = 48000.0;
constexpr int kMaxBlock = 256;
constexpr int kBlocks = 20000;
// Every this many blocks, the host's re-activation on the audio thread.
constexpr int kReactivateEvery = 50;

// The normalised values block `round` leaves the parameters at: Samples and
// Seconds different in every block, the mode flipping every other block.
struct Values {
    double samples, seconds, mode;
};
Values ValuesOf(int round) {
    return {static_cast<double>(1 + round % 4095) / 4096.0,
            static_cast<double>(1 + round % 999) / 1000.0, (round / 2) % 2 == 0 ? 0.0 : 1.0};
}

// What happened on the audio thread, looked at after it ended.
struct AudioThreadRun {
    bool watched = false;
    bool controlTrapped = false;
    int systemCalls = -1;
    std::int64_t allocations = -1, frees = -1;
    int refused = 0;  // calls that did not answer kResultOk
};

TEST(Vst3AudioThread, MakesNoSystemCallAndAllocatesNothingOnceWarm) {
    if (!kCanTrapSystemCalls) GTEST_SKIP() << "the trap is written for Linux on x86_64";
    IsolatedStore store;
    vst3host::HostApplication app{"Ardour"};
    vst3host::Module module(TardimarkBundle());
    char cid[16] = {};
    for (const auto& c : module.classes())
        if (vst3host::FieldText(c.info.category) == vst3::kAudioModuleClass)
            std::memcpy(cid, c.info.cid, sizeof cid);
    vst3host::ComponentHandler handler;

    // The control for the counter: it sees what the module allocates.
    std::unique_ptr<vst3host::Instance> made;
    {
        alloc::Scope scope;
        made = std::make_unique<vst3host::Instance>(module.factory(), cid, app, handler);
        ASSERT_GT(scope.allocations(), 0) << "the module's allocations are not counted";
    }
    vst3host::Instance& instance = *made;
    vst3::IComponent& component = *instance.component();

    // The warm-up: instantiated as Ardour does (handler set), set up and
    // activated, then one block that changes every parameter and has the
    // latency announced.
    const vst3host::Buses buses = instance.instantiate();
    vst3::IAudioProcessor& processor = *instance.processor();
    vst3::IEditController& controller = *instance.controller();
    instance.start(kRate, kMaxBlock, buses);
    vst3host::ProcessBuffers separate({2}, {2}, kMaxBlock, false, kRate);
    vst3host::ProcessBuffers inPlace({2}, {2}, kMaxBlock, true, kRate);
    for (const vst3::ParamID id : {kSamples, kSeconds, kSamplesOrSeconds})
        separate.inputChanges().add(id, 0, 0.5);
    ASSERT_EQ(instance.process(separate, kMaxBlock), vst3::kResultOk);
    ASSERT_EQ(handler.latencyRestarts(), 1);
    const int restartsBefore = handler.latencyRestarts();

    SystemCallTrap trap;
    AudioThreadRun run;
    std::thread audio([&] {
        run.watched = trap.Watch();
        if (!run.watched) return;
        alloc::Scope scope;
        const auto check = [&](vst3::tresult r) { run.refused += r != vst3::kResultOk; };
        constexpr int kFrames[] = {kMaxBlock, 1, 0, 100};
        for (int round = 0; round < kBlocks; ++round) {
            vst3host::ProcessBuffers& buffers = round % 2 == 0 ? separate : inPlace;
            const int frames = kFrames[round % 4];
            const Values v = ValuesOf(round);
            // Each queue: the previous block's value at the start, the new
            // one from the middle of the block.
            const Values before = ValuesOf(round > 0 ? round - 1 : 0);
            const std::int32_t middle = frames / 2;
            buffers.inputChanges().add(kSamples, 0, before.samples);
            buffers.inputChanges().add(kSamples, middle, v.samples);
            buffers.inputChanges().add(kSeconds, 0, before.seconds);
            buffers.inputChanges().add(kSeconds, middle, v.seconds);
            buffers.inputChanges().add(kSamplesOrSeconds, 0, 1.0 - v.mode);
            buffers.inputChanges().add(kSamplesOrSeconds, middle, v.mode);
            // The block, then the host's latency read when the plug-in
            // asked for one.
            check(instance.process(buffers, frames));
            static_cast<void>(processor.getLatencySamples());
            static_cast<void>(controller.plainParamToNormalized(kSamples, 1024.0));
            static_cast<void>(controller.plainParamToNormalized(kSeconds, 0.25));
            static_cast<void>(controller.plainParamToNormalized(kSamplesOrSeconds, 1.0));
            if (round % kReactivateEvery == kReactivateEvery - 1) {
                // Connections changed: processing off, inactive, the buses
                // again, active, processing on, the latency read.
                instance.deactivate();
                vst3::SpeakerArrangement in = vst3::kArrStereo, out = vst3::kArrStereo;
                check(component.activateBus(vst3::kAudio, vst3::kInput, 0, 1));
                check(component.activateBus(vst3::kAudio, vst3::kOutput, 0, 1));
                check(processor.setBusArrangements(&in, 1, &out, 1));
                instance.activate();
            }
        }
        run.allocations = scope.allocations();
        run.frees = scope.frees();
        run.systemCalls = trap.count();
        run.controlTrapped = trap.TrapsAPlainCall();
        trap.Stop();
    });
    audio.join();

    ASSERT_TRUE(run.watched) << "no seccomp filter could be installed";
    EXPECT_TRUE(run.controlTrapped) << "the filter did not trap the control call";
    EXPECT_EQ(run.systemCalls, 0) << "system calls made, numbers: "
                                  << trap.numbers(run.systemCalls);
    EXPECT_EQ(run.allocations, 0);
    EXPECT_EQ(run.frees, 0);
    EXPECT_EQ(run.refused, 0);
    // The path was the announcing one, and the host followed.
    EXPECT_GT(handler.latencyRestarts() - restartsBefore, kBlocks / 2);
    EXPECT_EQ(handler.restarts(), handler.restartsInProcess());
    EXPECT_EQ(instance.hostLatency(), processor.getLatencySamples());

    // What was set reaches the store all the same, from another thread.
    const Values last = ValuesOf(kBlocks - 1);
    made.reset();
    EXPECT_EQ(IsolatedStore::Bits("Samples"), BitsOf(static_cast<float>(last.samples * 4096.0)));
    EXPECT_EQ(IsolatedStore::Bits("SamplesOrSeconds"), BitsOf(static_cast<float>(last.mode)));
}

}  // namespace
}  // namespace testhost
