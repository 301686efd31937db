// The three calls a host makes on its audio thread (setParameter,
// getParameter, processReplacing) make no system call once the instance is
// warm, through the built binary: the thread that makes them runs under a
// filter that traps and counts every system call it makes
// (testhost/system_call_trap.h).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "testhost/isolated_store.h"
#include "testhost/plugin_loader.h"
#include "testhost/recording_host.h"
#include "testhost/system_call_trap.h"
#include "testhost/tardimark.h"

namespace testhost {
namespace {

TEST(AudioThread, MakesNoSystemCallOnceWarm) {
    if (!kCanTrapSystemCalls) GTEST_SKIP() << "the trap is written for Linux on x86_64";
    IsolatedStore store;
    PluginLibrary lib = OpenTardimark();
    ASSERT_TRUE(lib.loaded()) << lib.error();
    RecordingHost host;
    AEffect* e = lib.main()(RecordingHost::callback());
    ASSERT_NE(e, nullptr);
    constexpr VstInt32 kFrames = 64;
    std::vector<float> in(2 * kFrames, 0.25f), out(in.size());
    float* inputs[2] = {in.data(), in.data() + kFrames};
    float* outputs[2] = {out.data(), out.data() + kFrames};

    // The warm-up: opened, resumed, each parameter set once, one block.
    Dispatch(e, effOpen);
    Dispatch(e, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    Dispatch(e, effSetBlockSize, 0, kFrames);
    Dispatch(e, effMainsChanged, 0, 1);
    for (VstInt32 index = 0; index < param::kCount; ++index) e->setParameter(e, index, 0.5f);
    e->processReplacing(e, inputs, outputs, kFrames);

    constexpr int kRounds = 7000;  // three calls each
    SystemCallTrap trap;
    bool watched = false, controlTrapped = false;
    int trappedInCalls = -1;
    float last[param::kCount] = {};
    std::thread audio([&] {
        watched = trap.Watch();
        if (!watched) return;
        for (int round = 0; round < kRounds; ++round) {
            const auto index = static_cast<VstInt32>(round % param::kCount);
            const float value = static_cast<float>(round % 101) / 100.0f;
            e->setParameter(e, index, value);
            last[index] = e->getParameter(e, index);
            e->processReplacing(e, inputs, outputs, kFrames);
        }
        trappedInCalls = trap.count();
        controlTrapped = trap.TrapsAPlainCall();
        trap.Stop();
    });
    audio.join();

    ASSERT_TRUE(watched) << "no seccomp filter could be installed";
    EXPECT_TRUE(controlTrapped) << "the filter did not trap the control call";
    EXPECT_EQ(trappedInCalls, 0) << "system calls made, numbers: " << trap.numbers(trappedInCalls);

    // What was set reaches the store all the same, from another thread.
    EXPECT_EQ(Dispatch(e, effClose), 1);
    EXPECT_EQ(IsolatedStore::Bits("Seconds"), BitsOf(last[param::kSeconds]));
    EXPECT_EQ(IsolatedStore::Bits("SamplesOrSeconds"), BitsOf(last[param::kSamplesOrSeconds]));
}

}  // namespace
}  // namespace testhost
