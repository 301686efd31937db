// IAudioProcessor and the structs of processing: set-up, bus buffers, the
// per-block data and the transport context. Implemented by the plug-in.
#pragma once

#include "vst3/abi/host.h"

namespace vst3 {

enum SymbolicSampleSizes : std::int32_t { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : std::int32_t { kRealtime = 0, kPrefetch = 1, kOffline = 2 };

// Speaker bits and arrangements.
inline constexpr SpeakerArrangement kSpeakerL = 0x1;
inline constexpr SpeakerArrangement kSpeakerR = 0x2;
inline constexpr SpeakerArrangement kArrEmpty = 0;
inline constexpr SpeakerArrangement kArrMono = 0x80000;
inline constexpr SpeakerArrangement kArrStereo = kSpeakerL | kSpeakerR;

// getTailSamples answers
inline constexpr std::uint32_t kNoTail = 0;
inline constexpr std::uint32_t kInfiniteTail = 0xFFFFFFFFu;

struct ProcessSetup {
    std::int32_t processMode;         // ProcessModes
    std::int32_t symbolicSampleSize;  // SymbolicSampleSizes
    std::int32_t maxSamplesPerBlock;
    SampleRate sampleRate;  // Hz
};

// One bus's channels for one block. The channel arrays and buffers are the
// host's; input and output may be the very same buffers.
struct AudioBusBuffers {
    std::int32_t numChannels;
    std::uint64_t silenceFlags;  // bit n: channel n is silent
    union {
        Sample32** channelBuffers32;
        Sample64** channelBuffers64;
    };
};

// ProcessContext.state
enum ProcessContextFlags : std::uint32_t {
    kPlaying = 0x2,
    kCycleActive = 0x4,
    kRecording = 0x8,
    kSystemTimeValid = 0x100,
    kProjectTimeMusicValid = 0x200,
    kTempoValid = 0x400,
    kBarPositionValid = 0x800,
    kCycleValid = 0x1000,
    kTimeSigValid = 0x2000,
    kSmpteValid = 0x4000,
    kClockValid = 0x8000,
    kContTimeValid = 0x20000,
    kChordValid = 0x40000,
};

struct Chord {
    std::uint8_t keyNote;
    std::uint8_t rootNote;
    std::int16_t chordMask;
};

struct FrameRate {
    std::uint32_t framesPerSecond;
    std::uint32_t flags;
};

// Transport information of one block.
struct ProcessContext {
    std::uint32_t state;  // ProcessContextFlags
    SampleRate sampleRate;
    TSamples projectTimeSamples;
    std::int64_t systemTime;
    TSamples continuousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    std::int32_t timeSigNumerator;
    std::int32_t timeSigDenominator;
    Chord chord;
    std::int32_t smpteOffsetSubframes;
    FrameRate frameRate;
    std::int32_t samplesToNextClock;
};

struct IParameterChanges;
struct IEventList;

// One block: every pointer the host's, borrowed until process returns; any
// of them may be null with some hosts.
struct ProcessData {
    std::int32_t processMode;         // ProcessModes
    std::int32_t symbolicSampleSize;  // SymbolicSampleSizes
    std::int32_t numSamples;          // frames in this block; may be 0
    std::int32_t numInputs;           // audio input buses in inputs
    std::int32_t numOutputs;          // audio output buses in outputs
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;
};

static_assert(sizeof(ProcessSetup) == 24 && alignof(ProcessSetup) == 8);
static_assert(offsetof(ProcessSetup, maxSamplesPerBlock) == 8 &&
              offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24 && alignof(AudioBusBuffers) == 8);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8 &&
              offsetof(AudioBusBuffers, channelBuffers32) == 16 &&
              offsetof(AudioBusBuffers, channelBuffers64) == 16);
static_assert(sizeof(ProcessContext) == 112 && alignof(ProcessContext) == 8);
static_assert(offsetof(ProcessContext, sampleRate) == 8 &&
              offsetof(ProcessContext, projectTimeSamples) == 16 &&
              offsetof(ProcessContext, systemTime) == 24 &&
              offsetof(ProcessContext, continuousTimeSamples) == 32 &&
              offsetof(ProcessContext, projectTimeMusic) == 40 &&
              offsetof(ProcessContext, barPositionMusic) == 48 &&
              offsetof(ProcessContext, cycleStartMusic) == 56 &&
              offsetof(ProcessContext, cycleEndMusic) == 64 &&
              offsetof(ProcessContext, tempo) == 72 &&
              offsetof(ProcessContext, timeSigNumerator) == 80 &&
              offsetof(ProcessContext, timeSigDenominator) == 84 &&
              offsetof(ProcessContext, chord) == 88 &&
              offsetof(ProcessContext, smpteOffsetSubframes) == 92 &&
              offsetof(ProcessContext, frameRate) == 96 &&
              offsetof(ProcessContext, samplesToNextClock) == 104);
static_assert(offsetof(ProcessData, numSamples) == 8 && offsetof(ProcessData, numOutputs) == 16);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ProcessData) == 48);
static_assert(offsetof(ProcessData, inputs) == 20 && offsetof(ProcessData, outputs) == 24 &&
              offsetof(ProcessData, inputParameterChanges) == 28 &&
              offsetof(ProcessData, outputParameterChanges) == 32 &&
              offsetof(ProcessData, inputEvents) == 36 &&
              offsetof(ProcessData, outputEvents) == 40 &&
              offsetof(ProcessData, processContext) == 44);
#else
static_assert(sizeof(ProcessData) == 80);
static_assert(offsetof(ProcessData, inputs) == 24 && offsetof(ProcessData, outputs) == 32 &&
              offsetof(ProcessData, inputParameterChanges) == 40 &&
              offsetof(ProcessData, outputParameterChanges) == 48 &&
              offsetof(ProcessData, inputEvents) == 56 &&
              offsetof(ProcessData, outputEvents) == 64 &&
              offsetof(ProcessData, processContext) == 72);
#endif

struct IAudioProcessor : FUnknown {
    static constexpr Uid iid = MakeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);

    // One arrangement per bus; a refusal (kResultFalse) keeps the plug-in's
    // own. [setup thread] or [audio thread]
    virtual tresult VST3_CALL setBusArrangements(SpeakerArrangement* inputs, std::int32_t numIns,
                                                 SpeakerArrangement* outputs,
                                                 std::int32_t numOuts) = 0;
    virtual tresult VST3_CALL getBusArrangement(std::int32_t dir, std::int32_t index,
                                                SpeakerArrangement* arr) = 0;
    // symbolicSampleSize: SymbolicSampleSizes. [setup thread]
    virtual tresult VST3_CALL canProcessSampleSize(std::int32_t symbolicSampleSize) = 0;
    // Samples. [any host thread], the audio thread included.
    virtual std::uint32_t VST3_CALL getLatencySamples() = 0;
    // Always while inactive. [setup thread]
    virtual tresult VST3_CALL setupProcessing(ProcessSetup* setup) = 0;
    // [setup thread] or [audio thread]
    virtual tresult VST3_CALL setProcessing(TBool state) = 0;
    // [audio thread]
    virtual tresult VST3_CALL process(ProcessData* data) = 0;
    virtual std::uint32_t VST3_CALL getTailSamples() = 0;

protected:
    ~IAudioProcessor() = default;
};

// Which transport fields the processor needs. Implemented by the plug-in.
struct IProcessContextRequirements : FUnknown {
    static constexpr Uid iid = MakeUid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);

    virtual std::uint32_t VST3_CALL getProcessContextRequirements() = 0;

protected:
    ~IProcessContextRequirements() = default;
};

static_assert(sizeof(IAudioProcessor) == sizeof(void*));

}  // namespace vst3
