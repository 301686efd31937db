// The VST3 host kit's own promises, on which the bundle's tests rely: a
// stream that behaves as hosts' streams do, parameter changes prepared
// without allocating, a bundle's binary for this platform, texts and IDs,
// and a handler that takes restarts from any thread.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "alloc/alloc_counter.h"
#include "tools/vsthost/vst3_bundle.h"
#include "tools/vsthost/vst3_component_handler.h"
#include "tools/vsthost/vst3_host_application.h"
#include "tools/vsthost/vst3_memory_stream.h"
#include "tools/vsthost/vst3_process_buffers.h"
#include "tools/vsthost/vst3_text.h"

namespace vst3host {
namespace {

// Each step runs one stream call, then checks its result, the count or position it stored, and
// where tell puts the stream. Eight bytes, from position 0: read 3 reaches 3, seeking 2 on reaches
// 5, reading 10 finds only 3 bytes and stops at 8, and every refused step leaves the position at
// 6.
TEST(MemoryStream, ReadsWritesAndSeeksAsHostsStreamsDo) {
    MemoryStream s(std::vector<char>{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'});
    char buffer[16] = {};
    struct Step {
        const char* name;
        std::function<vst3::tresult(std::int64_t*)> call;  // stores a count or position
        vst3::tresult result;
        std::int64_t count;
        std::int64_t position;  // after the step
    };
    const auto read = [&](std::int32_t n) {
        // got starts at -1, so a read that leaves the count unwritten, even when it refuses a
        // negative size, fails the count check.
        return [&, n](std::int64_t* count) {
            std::int32_t got = -1;
            const vst3::tresult r = s.read(buffer, n, &got);
            *count = got;
            return r;
        };
    };
    const auto seek = [&](std::int64_t pos, std::int32_t mode) {
        return [&, pos, mode](std::int64_t* at) { return s.seek(pos, mode, at); };
    };
    const Step steps[] = {
        {"read 3", read(3), vst3::kResultOk, 3, 3},
        {"seek 2 on", seek(2, vst3::kIBSeekCur), vst3::kResultOk, 5, 5},
        {"read past the end: what there is", read(10), vst3::kResultOk, 3, 8},
        {"read at the end: nothing, still OK", read(4), vst3::kResultOk, 0, 8},
        {"seek 2 before the end", seek(-2, vst3::kIBSeekEnd), vst3::kResultOk, 6, 6},
        {"seek before the start", seek(-1, vst3::kIBSeekSet), vst3::kInvalidArgument, 0, 6},
        {"unknown mode", seek(0, 3), vst3::kInvalidArgument, 0, 6},
        {"negative read", read(-1), vst3::kInvalidArgument, 0, 6},
        {"seek past the end", seek(10, vst3::kIBSeekSet), vst3::kResultOk, 10, 10},
        {"write there",
         [&](std::int64_t* count) {
             std::int32_t put = 0;
             const vst3::tresult r = s.write(const_cast<char*>("xy"), 2, &put);
             *count = put;
             return r;
         },
         vst3::kResultOk, 2, 12},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        std::int64_t count = 0;
        EXPECT_EQ(step.call(&count), step.result);
        EXPECT_EQ(count, step.count);
        // -1 would remain if tell did not write the position.
        std::int64_t at = -1;
        EXPECT_EQ(s.tell(&at), vst3::kResultOk);
        EXPECT_EQ(at, step.position);
    }
    // Writing at 10, past the old end at 8, grows the stream to 12 bytes and fills the gap at 8
    // and 9 with zeros.
    EXPECT_EQ(std::string(s.bytes().begin(), s.bytes().end()), std::string("ABCDEFGH\0\0xy", 12));
}

TEST(ParameterChanges, OneQueuePerParameterPreparedWithoutAllocating) {
    // Each braced list gives the channel count of each bus; here one two-channel input bus and one
    // two-channel output bus, 64 frames, out of place.
    ProcessBuffers buffers({2}, {2}, 64, false, 48000.0);
    ParameterChanges& changes = buffers.inputChanges();
    {
        // The Scope counts allocations while it lives, so queuing changes and preparing the block
        // must reuse storage that already exists.
        alloc::Scope counting;
        EXPECT_TRUE(changes.add(7, 0, 0.25));
        EXPECT_TRUE(changes.add(3, 5, 0.5));
        EXPECT_TRUE(changes.add(7, 10, 0.75));
        // Parameter 7 keeps two points, offsets 0 and 10, with 1.0 in place of 0.75; parameter 3
        // gets the second queue.
        EXPECT_TRUE(changes.add(7, 10, 1.0));  // the same offset: replaced
        buffers.data(64);
        EXPECT_EQ(counting.allocations(), 0);
    }
    ASSERT_EQ(changes.getParameterCount(), 2);
    // Queues are indexed in the order their parameters first appeared, so index 0 is parameter 7.
    vst3::IParamValueQueue* q = changes.getParameterData(0);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->getParameterId(), 7u);
    ASSERT_EQ(q->getPointCount(), 2);
    std::int32_t offset = 0;
    double value = 0.0;
    EXPECT_EQ(q->getPoint(1, &offset, &value), vst3::kResultOk);
    EXPECT_EQ(offset, 10);
    EXPECT_EQ(value, 1.0);
    // Index 2 is past the two points; getParameterData likewise answers null for any index outside
    // 0 to 1.
    EXPECT_EQ(q->getPoint(2, &offset, &value), vst3::kResultFalse);
    EXPECT_EQ(changes.getParameterData(2), nullptr);
    EXPECT_EQ(changes.getParameterData(-1), nullptr);

    // The two adds below suggest one queue of at most two points.
    ParameterChanges small(1, 2);
    EXPECT_TRUE(small.add(1, 0, 0.0));
    EXPECT_TRUE(small.add(1, 1, 0.0));
    // The third point for parameter 1 exceeds the queue's capacity of two.
    EXPECT_FALSE(small.add(1, 2, 0.0)) << "a full queue";
    // The only queue already belongs to parameter 1, so parameter 2 has none.
    EXPECT_FALSE(small.add(2, 0, 0.0)) << "no queue left";
    {
        alloc::Scope counting;
        // Ending the block empties the changes without allocating, leaving no queues for the next
        // block.
        buffers.finishBlock(64);
        EXPECT_EQ(counting.allocations(), 0);
    }
    EXPECT_EQ(changes.getParameterCount(), 0);
}

TEST(ProcessBuffers, InPlaceSharesEachChannelWithItsInput) {
    ProcessBuffers separate({2}, {2, 1}, 16, false, 44100.0);
    ProcessBuffers inPlace({2}, {2, 1}, 16, true, 44100.0);
    vst3::ProcessData* d = inPlace.data(16);
    EXPECT_EQ(d->numInputs, 1);
    EXPECT_EQ(d->numOutputs, 2);
    EXPECT_EQ(d->numSamples, 16);
    // In place, output bus 0 shares each channel buffer with input bus 0.
    EXPECT_EQ(d->outputs[0].channelBuffers32[1], d->inputs[0].channelBuffers32[1]);
    // Output bus 1 has no input bus to pair with, so its channel gets a buffer of its own.
    EXPECT_NE(d->outputs[1].channelBuffers32[0], d->inputs[0].channelBuffers32[0]);
    EXPECT_NE(separate.output(0, 0), separate.input(0, 0));
    // The process context carries the rate given to the constructor.
    EXPECT_EQ(d->processContext->sampleRate, 44100.0);
}

TEST(Bundle, ItsBinaryForThisPlatform) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / "vt-kit-bundle";
    // The folder is removed first, so files left over from an earlier run do not change the cases.
    fs::remove_all(root);
    fs::create_directories(root / "Probe.vst3");
    std::ofstream(root / "Single.vst3") << "x";
    std::ofstream(root / "plain.so") << "x";
    // The binary's path inside a bundle, built from this platform's architecture folder and file
    // suffix.
    const std::string binary =
        std::string("Contents/") + kArchitectureFolder + "/Probe" + kBinarySuffix;
    struct Case {
        fs::path given;
        fs::path binary;
        bool vst3;
    };
    // A bundle folder resolves to the binary inside it, with or without a trailing separator; a
    // single .vst3 file and a path already at the binary pass unchanged; a plain .so is not VST3.
    const Case cases[] = {
        {root / "Probe.vst3", root / "Probe.vst3" / binary, true},
        {root / "Probe.vst3" / "", root / "Probe.vst3" / binary, true},
        {root / "Single.vst3", root / "Single.vst3", true},
        {root / "Probe.vst3" / binary, root / "Probe.vst3" / binary, true},
        {root / "plain.so", root / "plain.so", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.string());
        // lexically_normal lets the trailing-separator case compare equal to the plain one.
        EXPECT_EQ(BinaryPath(c.given).lexically_normal(), c.binary.lexically_normal());
        EXPECT_EQ(NamesVst3(c.given), c.vst3);
    }
    fs::remove_all(root);
}

TEST(Text, Utf16AndIdsAsHostsShowThem) {
    const std::u16string text = ToUtf16("Sekunden \xC3\xBC \xF0\x9F\x8E\xB5");
    EXPECT_EQ(text.size(), 13u);  // a surrogate pair for the note
    EXPECT_EQ(ToUtf8(text.c_str(), 128), "Sekunden \xC3\xBC \xF0\x9F\x8E\xB5");
    EXPECT_EQ(ToUtf8(text.c_str(), 8), "Sekunden");  // cut at the field's size
    // An unpaired high surrogate between two letters is replaced, and the letter after it still
    // comes through in a four-unit field.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(ToUtf8(lone, 4),
              "a\xEF\xBF\xBD"
              "b");
    // A byte that starts no valid sequence comes back as a single U+FFFD.
    EXPECT_EQ(ToUtf16("\xFF"), std::u16string(1, u'\xFFFD'));
    // An ID shows as its four words on every platform.
    constexpr vst3::Uid id = vst3::MakeUid(0x2B8218DB, 0xBDE0DFD0, 0xBF88C6EB, 0xBEA040E9);
    // Each word prints as eight upper-case hex digits, in the order given.
    EXPECT_EQ(UidText(id.data()), "2B8218DBBDE0DFD0BF88C6EBBEA040E9");
}

TEST(HostObjects, AnswerTheirInterfacesAndCountReferences) {
    HostApplication app("Test Host");
    void* obj = &app;
    // An interface the object does not answer returns kNoInterface and clears the pointer it was
    // given.
    EXPECT_EQ(app.queryInterface(vst3::IBStream::iid.data(), &obj), vst3::kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // A null out-pointer is refused outright.
    EXPECT_EQ(app.queryInterface(vst3::IHostApplication::iid.data(), nullptr),
              vst3::kInvalidArgument);
    EXPECT_EQ(app.queryInterface(vst3::FUnknown::iid.data(), &obj), vst3::kResultOk);
    // The base interface answers with the IHostApplication pointer of the same object.
    EXPECT_EQ(obj, static_cast<vst3::IHostApplication*>(&app));
    // One reference is counted after the successful query, and release brings it to zero.
    EXPECT_EQ(app.references(), 1);
    app.release();
    EXPECT_EQ(app.references(), 0);
    vst3::String128 name{};
    EXPECT_EQ(app.getName(name), vst3::kResultOk);
    EXPECT_EQ(ToUtf8(name), "Test Host");
    // The host application creates no objects.
    EXPECT_EQ(app.createInstance(nullptr, nullptr, &obj), vst3::kResultFalse);
}

// One thread marks itself in process and sends 1000 latency restarts while the main thread sends
// two other restarts at the same time; the counts show that none of them was lost.
TEST(ComponentHandler, TakesRestartsFromAnyThread) {
    ComponentHandler handler;
    std::thread audio([&] {
        handler.setInProcess(true);
        for (int i = 0; i < 1000; ++i) handler.restartComponent(vst3::kLatencyChanged);
        handler.setInProcess(false);
    });
    EXPECT_EQ(handler.restartComponent(vst3::kParamValuesChanged), vst3::kResultOk);
    // kIoChanged is refused, yet it still counts as a restart and stays among the pending flags.
    EXPECT_EQ(handler.restartComponent(vst3::kIoChanged), vst3::kNotImplemented);
    audio.join();
    // 1000 from the audio thread plus the 2 from this thread.
    EXPECT_EQ(handler.restarts(), 1002);
    EXPECT_EQ(handler.latencyRestarts(), 1000);
    EXPECT_EQ(handler.restartsInProcess(), 1000);
    // takePending returns every flag received, joined by OR, and clears them, so a second take
    // returns 0.
    EXPECT_EQ(handler.takePending(),
              vst3::kLatencyChanged | vst3::kParamValuesChanged | vst3::kIoChanged);
    EXPECT_EQ(handler.takePending(), 0);
}

}  // namespace
}  // namespace vst3host
