// Tardimark's own operations that no host opcode reaches, with the product
// linked in: the mode's value strings, the latency in seconds and the
// host's sample rate asked for by the effect itself.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "core/cftypes.h"
#include "product/vt_tardimark.h"
#include "testhost/case_name.h"
#include "testhost/isolated_store.h"
#include "testhost/recording_host.h"
#include "testhost/tardimark.h"

namespace testhost {
namespace {

// Builds the product effect through createEffectInstance with the recording host's callback. The
// members are declared store, host, fx, so the effect is destroyed first, before the host and the
// store.
class Hooks : public ::testing::Test {
protected:
    void SetUp() override {
        fx.reset(static_cast<VtTardimark*>(createEffectInstance(RecordingHost::callback())));
        ASSERT_NE(fx, nullptr);
    }
    // Reads the delay through the effect's AEffect, as a host would see it.
    VstInt32 Delay() { return testhost::Delay(fx->getAeffect()); }

    IsolatedStore store;  // empty: samples mode, 0, 0
    RecordingHost host;
    std::unique_ptr<VtTardimark> fx;
};

// Gives "(no text)" when the element cannot be read as a C string, so a wrong element fails the
// comparison instead of yielding a text.
std::string TextOf(const CFArray* array, std::int32_t index) {
    char text[kCFStringBufferSize] = {};
    if (!CFStringGetCString(dynamic_cast<const CFString*>(CFArrayGetValueAtIndex(array, index)),
                            text))
        return "(no text)";
    return text;
}

struct ValueStringsCase {
    const char* name;
    bool nullAddress;
    AudioUnitScope scope;
    AudioUnitParameterID id;
    OSStatus status;
};
inline std::ostream& operator<<(std::ostream& os, const ValueStringsCase& c) {
    return os << c.name;
}

class ValueStrings : public Hooks, public ::testing::WithParamInterface<ValueStringsCase> {};

// A null address is expected to give noErr whatever the scope and id. Otherwise only scope 0 with
// the mode parameter succeeds, and every refusal must leave the caller's pointer alone.
TEST_P(ValueStrings, FollowTheArgumentRules) {
    const ValueStringsCase& c = GetParam();
    if (c.nullAddress) {
        EXPECT_EQ(fx->GetParameterValueStrings(c.scope, c.id, nullptr), c.status);
        return;
    }
    int marker = 0;
    // A non-null sentinel that is never dereferenced; it only shows whether the pointer was
    // overwritten.
    auto* const untouched = reinterpret_cast<CFArray*>(&marker);
    CFArray* strings = untouched;
    EXPECT_EQ(fx->GetParameterValueStrings(c.scope, c.id, &strings), c.status);
    if (c.status != noErr) {
        EXPECT_EQ(strings, untouched) << "nothing written on a refusal";
        return;
    }
    ASSERT_NE(strings, untouched);
    // The caller receives the array's only reference and must release it.
    EXPECT_EQ(CFGetRetainCount(strings), 1);
    EXPECT_EQ(TextOf(strings, 0), "Samples");
    EXPECT_EQ(TextOf(strings, 1), "Seconds");
    // Nothing exists past the two strings.
    EXPECT_EQ(CFArrayGetValueAtIndex(strings, 2), nullptr);
    CFRelease(strings);
}

INSTANTIATE_TEST_SUITE_P(
    Mode, ValueStrings,
    ::testing::Values(ValueStringsCase{"ModeParameter", false, 0, kParamSamplesOrSeconds, noErr},
                      ValueStringsCase{"OtherScope", false, 1, kParamSamplesOrSeconds,
                                       kAudioUnitErr_InvalidParameter},
                      ValueStringsCase{"SecondsParameter", false, 0, kParamSeconds,
                                       kAudioUnitErr_InvalidParameter},
                      ValueStringsCase{"SamplesParameter", false, 0, kParamSamples,
                                       kAudioUnitErr_InvalidParameter},
                      ValueStringsCase{"NullAddress", true, 0, kParamSamplesOrSeconds, noErr},
                      ValueStringsCase{"NullAddressOtherScope", true, 1, kParamSamplesOrSeconds,
                                       noErr},
                      ValueStringsCase{"NullAddressOtherParameter", true, 0, kParamSeconds, noErr},
                      ValueStringsCase{"NullAddressAnything", true, 7, 99, noErr}),
    CaseName<ValueStringsCase>);

// Arrays and strings are fresh on each call, and releasing both arrays must free every object the
// two calls created.
TEST_F(Hooks, ValueStringsAreANewArrayOnEveryCall) {
    const std::int32_t live = CFGetLiveObjectCount();
    CFArray* first = nullptr;
    CFArray* second = nullptr;
    ASSERT_EQ(fx->GetParameterValueStrings(0, kParamSamplesOrSeconds, &first), noErr);
    ASSERT_EQ(fx->GetParameterValueStrings(0, kParamSamplesOrSeconds, &second), noErr);
    EXPECT_NE(first, second);
    EXPECT_NE(CFArrayGetValueAtIndex(first, 0), CFArrayGetValueAtIndex(second, 0));
    CFRelease(first);
    EXPECT_EQ(TextOf(second, 1), "Seconds") << "each caller's array is its own";
    CFRelease(second);
    EXPECT_EQ(CFGetLiveObjectCount(), live) << "an array and its strings outlived the release";
}

struct LatencyCase {
    const char* name;
    float rate;
    VstInt32 index;    // the parameter set, besides the mode
    float normalized;  // its value
    float mode;        // normalised: 0 samples, 1 seconds
    double seconds;
};
inline std::ostream& operator<<(std::ostream& os, const LatencyCase& c) { return os << c.name; }

class LatencyInSeconds : public Hooks, public ::testing::WithParamInterface<LatencyCase> {};

// In samples mode the latency is samples divided by the rate: 0.5 · 4096 = 2048 at 48000 gives
// 0.042666… s, not a whole number. In seconds mode the normalised seconds value is used as it is,
// whatever the rate.
TEST_P(LatencyInSeconds, IsNotTruncated) {
    const LatencyCase& c = GetParam();
    fx->setSampleRate(c.rate);
    fx->setParameter(kParamSamplesOrSeconds, c.mode);
    fx->setParameter(c.index, c.normalized);
    EXPECT_EQ(fx->GetLatency(), c.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LatencyInSeconds,
    ::testing::Values(
        // 0.0426666…
        LatencyCase{"SamplesAt48kHz", 48000, kParamSamples, 0.5f, 0, 2048.0 / 48000.0},
        LatencyCase{"SamplesAt44100Hz", 44100, kParamSamples, 1.0f, 0, 4096.0 / 44100.0},
        LatencyCase{"SecondsAsTheyStand", 48000, kParamSeconds, 0.25f, 1, 0.25},
        LatencyCase{"SecondsWhateverTheRate", 96000, kParamSeconds, 0.1f, 1,
                    static_cast<double>(0.1f)}),
    CaseName<LatencyCase>);

// The effect may ask the host for its rate itself; the latency follows.
TEST_F(Hooks, RateAskedFromTheHostUpdatesTheLatency) {
    fx->setParameter(kParamSamplesOrSeconds, 1.0f);
    fx->setParameter(kParamSeconds, 0.5f);
    // 0.5 s at the effect's starting rate gives 22050 samples.
    EXPECT_EQ(Delay(), 22050);
    host.answer(audioMasterGetSampleRate, 96000);
    EXPECT_EQ(fx->updateSampleRate(), 96000.0);
    EXPECT_EQ(Delay(), 48000);
    // A zero from the host is not taken as a rate, so 96000 is kept.
    host.answer(audioMasterGetSampleRate, 0);  // no answer: the rate stays
    EXPECT_EQ(fx->updateSampleRate(), 96000.0);
    EXPECT_EQ(Delay(), 48000);
}

// Restored settings set the latency as a user's change does, and leave the
// remembered values alone.
TEST_F(Hooks, RestoreUpdatesTheLatencyAndRemembersNothing) {
    fx->setSampleRate(48000.0f);
    // In the default samples mode, the restored plain 1229 becomes the delay directly.
    fx->RestoreParameter(kParamSamples, 1229.0f);
    EXPECT_EQ(Delay(), 1229);
    fx->RestoreParameter(kParamSeconds, 0.1f);
    // Seconds are restored before the mode, and the delay follows both: 0.1 s · 48000 = 4800.
    fx->RestoreParameter(kParamSamplesOrSeconds, 1.0f);
    EXPECT_EQ(Delay(), 4800);
    fx->RestoreParameter(kNumParams, 1.0f);
    EXPECT_EQ(Delay(), 4800);
    // The fixture's store starts empty, so no key here means the restores wrote nothing to it.
    for (const char* name : {"Samples", "Seconds", "SamplesOrSeconds"})
        EXPECT_FALSE(IsolatedStore::Bits(name).has_value()) << name;
}

}  // namespace
}  // namespace testhost
