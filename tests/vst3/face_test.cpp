// Tardimark's VST3 face at its boundary, through the built bundle and the
// host kit: what the factory lists, which interfaces the object answers and
// how its references end, the parameters as the 2.4 build shows them, the
// state's refusals, bus and arrangement answers, blocks that are refused,
// and when the host hears of a changed latency. (Whole host sessions are
// the bundle scenarios' table.)
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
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

using namespace vst3;
using vst3host::MemoryStream;
using vst3host::ProcessBuffers;
using vst3host::ToUtf8;
using vst3param::kSamples;
using vst3param::kSamplesOrSeconds;
using vst3param::kSeconds;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
// The class ID as hosts print it, fixed forever.
constexpr char kClassIdText[] = "2B8218DBBDE0DFD0BF88C6EBBEA040E9";

// Reads at most 128 units, the length of the String128 fields that the controller fills.
std::string Utf8(const char16* text) { return ToUtf8(text, 128); }

std::u16string Utf16(const std::string& text) { return vst3host::ToUtf16(text); }

// Members are built in the order they are declared: the store, the host application, the handler,
// the module, then cid and listed. So listed's initialiser can already read the module's class
// list. SetUp then stops every test early if nothing was listed.
class Face : public ::testing::Test {
protected:
    // A failure here ends the test before any instance is made, so no later check runs against an
    // unknown class.
    void SetUp() override {
        ASSERT_TRUE(listed);
        ASSERT_EQ(vst3host::UidText(cid), kClassIdText);
    }

    // An instance made and initialised as Ardour does, not yet set up.
    vst3host::Instance& Instantiated() {
        // Any earlier instance is replaced, and ends when the old pointer is dropped. instantiate
        // hands back the bus lists that Started later passes to start.
        instance = std::make_unique<vst3host::Instance>(module.factory(), cid, app, handler);
        buses = instance->instantiate();
        return *instance;
    }
    // Set up and active.
    vst3host::Instance& Started(double rate = kRate) {
        // Uses the buses from Instantiated, so set-up sees the arrangement the face reported.
        Instantiated().start(rate, kBlock, buses);
        return *instance;
    }
    IComponent& component() { return *instance->component(); }
    IAudioProcessor& processor() { return *instance->processor(); }
    IEditController& controller() { return *instance->controller(); }

    // One block of silence with a change of one parameter, through the host.
    tresult Block(ParamID id = kNoParamId, double value = 0.0) {
        // One stereo bus each way. A point is queued, at offset 0, only when an ID is given; the
        // default kNoParamId sends a block with no change.
        ProcessBuffers buffers({2}, {2}, kBlock, false, kRate);
        if (id != kNoParamId) buffers.inputChanges().add(id, 0, value);
        return instance->process(buffers, kBlock);
    }
    std::vector<char> State() {
        MemoryStream stream;
        // This is EXPECT rather than ASSERT, so a refused getState still returns whatever the
        // stream holds and the test goes on.
        EXPECT_EQ(component().getState(&stream), kResultOk);
        return stream.bytes();
    }
    // Ends the instance, so that every value it set has reached the store.
    void Release() { instance.reset(); }

    IsolatedStore store;  // before the module, so that every instance sees it
    vst3host::HostApplication app{"Ardour"};
    vst3host::ComponentHandler handler;
    vst3host::Module module{TardimarkBundle()};
    // The one class's ID, copied out of the factory's list.
    char cid[16] = {};
    // If the factory lists no class, this returns false and leaves cid all zero; SetUp then fails
    // before cid is used. It must be declared after module and cid, because members initialise in
    // declaration order.
    const bool listed = [this] {
        const auto classes = module.classes();
        if (classes.empty()) return false;
        std::memcpy(cid, classes[0].info.cid, sizeof cid);
        return true;
    }();
    // Null until Instantiated runs; Release resets it so the object ends inside the test body.
    std::unique_ptr<vst3host::Instance> instance;
    vst3host::Buses buses;
};

// ---- the factory and the object ----

TEST_F(Face, FactoryListsOneEffectClass) {
    // The factory is expected to report only the unicode flag, and to list exactly one class with
    // no class flags in its second info.
    const PFactoryInfo info = module.factoryInfo();
    EXPECT_EQ(vst3host::FieldText(info.vendor), "Vantorel");
    EXPECT_EQ(info.flags, kUnicode);
    const auto classes = module.classes();
    ASSERT_EQ(classes.size(), 1u);
    const PClassInfo& c = classes[0].info;
    EXPECT_EQ(c.cardinality, kManyInstances);
    EXPECT_EQ(vst3host::FieldText(c.category), "Audio Module Class");
    EXPECT_EQ(vst3host::FieldText(c.name), "Tardimark");
    ASSERT_TRUE(classes[0].info2.has_value());
    const PClassInfo2& c2 = *classes[0].info2;
    EXPECT_EQ(vst3host::UidText(c2.cid), kClassIdText);
    EXPECT_EQ(c2.classFlags, 0u);
    EXPECT_EQ(vst3host::FieldText(c2.subCategories), "Fx|Tools");
    EXPECT_EQ(vst3host::FieldText(c2.vendor), "Vantorel");
    EXPECT_EQ(vst3host::FieldText(c2.version), "1.0.3");
    EXPECT_FALSE(vst3host::FieldText(c2.sdkVersion).empty());

    IPluginFactory2& factory = *module.factory2();
    PClassInfo2 none{};
    // Index 1 is one past the only class; -1 and INT32_MAX are outside any range. A refusal must
    // not depend on the pointer.
    for (std::int32_t index : {1, -1, INT32_MAX})
        EXPECT_EQ(factory.getClassInfo2(index, &none), kInvalidArgument) << index;
    EXPECT_EQ(factory.getClassInfo(0, nullptr), kInvalidArgument);
    // The out pointer is set to a non-null value first, so a nullptr afterwards shows the factory
    // cleared it on refusal.
    void* obj = &none;
    EXPECT_EQ(factory.queryInterface(IPluginFactory3::iid.data(), &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

TEST_F(Face, FactoryMakesInstancesForTheInterfacesTheObjectAnswers) {
    IPluginFactory& factory = *module.factory();
    char otherClass[16];
    std::memcpy(otherClass, cid, sizeof otherClass);
    // Flipping the lowest bit of the last byte gives an ID one bit away from the real class, which
    // the factory must not recognise.
    otherClass[15] ^= 1;
    const struct {
        const char* name;
        const char* cid;
        Uid iid;
        tresult answer;
    } rows[] = {
        {"FUnknown", cid, FUnknown::iid, kResultOk},
        {"IComponent", cid, IComponent::iid, kResultOk},
        {"IAudioProcessor", cid, IAudioProcessor::iid, kResultOk},
        {"IEditController", cid, IEditController::iid, kResultOk},
        {"IPlugView", cid, kIPlugViewIid, kNoInterface},
        {"OtherClass", otherClass, IComponent::iid, kNoInterface},
    };
    for (const auto& row : rows) {
        // The out pointer is preset to the factory itself, so that for refused rows a nullptr
        // proves it was cleared.
        void* obj = &factory;
        EXPECT_EQ(factory.createInstance(row.cid, row.iid.data(), &obj), row.answer) << row.name;
        if (row.answer != kResultOk) {
            EXPECT_EQ(obj, nullptr) << row.name;
            continue;
        }
        ASSERT_NE(obj, nullptr) << row.name;
        // A release that returns 0 shows createInstance handed over exactly one reference, and
        // this release ends the object.
        EXPECT_EQ(static_cast<FUnknown*>(obj)->release(), 0u) << row.name << ": one reference";
    }
    // With no place to store the result, the factory refuses rather than making an object.
    EXPECT_EQ(factory.createInstance(cid, IComponent::iid.data(), nullptr), kInvalidArgument);
}

TEST_F(Face, ObjectAnswersItsInterfacesWithOneFUnknown) {
    Instantiated();
    // Queries FUnknown and releases the reference straight away; the pointer is kept only to
    // compare identities. The object stays alive through the references the instance holds.
    auto canonical = [](FUnknown* any) {
        void* unknown = nullptr;
        EXPECT_EQ(any->queryInterface(FUnknown::iid.data(), &unknown), kResultOk);
        if (unknown) static_cast<FUnknown*>(unknown)->release();
        return unknown;
    };
    // Every successful query, through any interface, must lead back to this same FUnknown pointer.
    void* const self = canonical(&component());
    const struct {
        const char* name;
        Uid iid;
        bool answered;
    } rows[] = {
        {"FUnknown", FUnknown::iid, true},
        {"IPluginBase", IPluginBase::iid, true},
        {"IComponent", IComponent::iid, true},
        {"IAudioProcessor", IAudioProcessor::iid, true},
        {"IEditController", IEditController::iid, true},
        {"IProcessContextRequirements", IProcessContextRequirements::iid, true},
        {"IEditController2", IEditController2::iid, false},
        {"IConnectionPoint", kIConnectionPointIid, false},
        {"IUnitInfo", kIUnitInfoIid, false},
        {"IEditControllerHostEditing", kIEditControllerHostEditingIid, false},
        {"IMidiMapping", kIMidiMappingIid, false},
        {"IInfoListener", kIInfoListenerIid, false},
        {"IPlugView", kIPlugViewIid, false},
        {"IPluginFactory", IPluginFactory::iid, false},
    };
    // Asked through each interface the object hands out.
    FUnknown* const through[] = {&component(), &processor(), &controller()};
    // All three interfaces must answer the same table. For example, asking the processor for
    // IEditController succeeds and leads back to self, while asking it for IPlugView gives
    // kNoInterface and a cleared pointer.
    for (FUnknown* asked : through) {
        for (const auto& row : rows) {
            // Preset to a non-null address, so that the cleared pointer on refusal is visible.
            void* obj = &app;
            const tresult answer = asked->queryInterface(row.iid.data(), &obj);
            if (!row.answered) {
                EXPECT_EQ(answer, kNoInterface) << row.name;
                EXPECT_EQ(obj, nullptr) << row.name;
                continue;
            }
            ASSERT_EQ(answer, kResultOk) << row.name;
            ASSERT_NE(obj, nullptr) << row.name;
            auto* got = static_cast<FUnknown*>(obj);
            EXPECT_EQ(canonical(got), self) << row.name;
            // Gives back the reference queryInterface added; canonical has already balanced its
            // own.
            got->release();
        }
    }
    void* obj = &app;
    // A null interface ID is refused, and the out pointer is still cleared.
    EXPECT_EQ(component().queryInterface(nullptr, &obj), kInvalidArgument);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(component().queryInterface(IComponent::iid.data(), nullptr), kInvalidArgument);
    obj = nullptr;
    ASSERT_EQ(component().queryInterface(IProcessContextRequirements::iid.data(), &obj), kResultOk);
    // The object asks the host for no process-context flags, which fits the blocks below running
    // with a null processContext.
    EXPECT_EQ(static_cast<IProcessContextRequirements*>(obj)->getProcessContextRequirements(), 0u);
    static_cast<FUnknown*>(obj)->release();
}

// One count for every interface: the component may go first, and the
// object lives until its last interface is released; that release gives
// back the host's handler too.
TEST_F(Face, LastReleaseThroughAnyInterfaceEndsTheObject) {
    // The object is made directly, not through Instance, so the test holds and gives back every
    // reference itself. The counts are 1 after creation, 3 after the two queries, then 2, 1 and 0
    // as each interface is released: one shared count.
    void* obj = nullptr;
    ASSERT_EQ(module.factory()->createInstance(cid, IComponent::iid.data(), &obj), kResultOk);
    auto* c = static_cast<IComponent*>(obj);
    void* p = nullptr;
    void* e = nullptr;
    ASSERT_EQ(c->queryInterface(IAudioProcessor::iid.data(), &p), kResultOk);
    ASSERT_EQ(c->queryInterface(IEditController::iid.data(), &e), kResultOk);
    auto* proc = static_cast<IAudioProcessor*>(p);
    auto* ctrl = static_cast<IEditController*>(e);
    EXPECT_EQ(c->initialize(&app), kResultOk);
    EXPECT_EQ(ctrl->setComponentHandler(&handler), kResultOk);
    // The face keeps exactly one reference to the handler it was given.
    EXPECT_EQ(handler.references(), 1);
    // The component goes first, yet the processor and the controller still work afterwards.
    EXPECT_EQ(c->release(), 2u);
    EXPECT_EQ(proc->getLatencySamples(), 0u);
    EXPECT_EQ(proc->release(), 1u);
    EXPECT_EQ(ctrl->getParameterCount(), 3);
    // The last release ends the object with no terminate call, so ending must itself give back the
    // handler and any hold on the context.
    EXPECT_EQ(ctrl->release(), 0u);
    EXPECT_EQ(handler.references(), 0) << "the handler outlived by a reference";
    EXPECT_EQ(app.references(), 0) << "the context kept";
}

// Each base's initialize and terminate reach the one object: every call
// succeeds, and the handler is given back at the first terminate.
TEST_F(Face, InitializeAndTerminateTwice) {
    // Instantiated has already initialised the object and set the handler, so this is a second
    // initialize through the other base.
    Instantiated();
    EXPECT_EQ(controller().initialize(&app), kResultOk);
    EXPECT_EQ(handler.references(), 1);
    // Terminating the controller gives back the handler, although the component is still
    // initialised.
    EXPECT_EQ(controller().terminate(), kResultOk);
    EXPECT_EQ(handler.references(), 0);
    // A second terminate and a fresh initialize both succeed, and the parameters are still there
    // afterwards.
    EXPECT_EQ(component().terminate(), kResultOk);
    EXPECT_EQ(component().terminate(), kResultOk);
    EXPECT_EQ(component().initialize(&app), kResultOk);
    EXPECT_EQ(controller().getParameterCount(), 3);
    // No editor: a null view type and the editor view type both give no view.
    EXPECT_EQ(controller().createView(nullptr), nullptr);
    EXPECT_EQ(controller().createView(kEditorViewType), nullptr);
}

// ---- parameters ----

struct ParameterRow {
    // Used only to name the test case and in failure messages.
    const char* name;
    ParamID id;
    const char* title;
    const char* units;
    std::int32_t stepCount;
    std::int32_t flags;
};
// Prints only the row's name, so gtest output names the case rather than dumping the struct.
inline std::ostream& operator<<(std::ostream& os, const ParameterRow& r) { return os << r.name; }

class ParameterList : public Face, public ::testing::WithParamInterface<ParameterRow> {};

TEST_P(ParameterList, NamedAsInTheOtherFormat) {
    const ParameterRow& r = GetParam();
    Instantiated();
    ParameterInfo info;
    // Fills the struct with a non-zero byte pattern, so a field the controller leaves unwritten
    // cannot pass a zero or empty check by chance.
    std::memset(&info, 0x55, sizeof info);
    // The ID is passed as the index, so each row relies on the index equalling the ID.
    ASSERT_EQ(controller().getParameterInfo(static_cast<std::int32_t>(r.id), &info), kResultOk);
    EXPECT_EQ(info.id, r.id);
    EXPECT_EQ(Utf8(info.title), r.title);
    EXPECT_EQ(Utf8(info.units), r.units);
    EXPECT_EQ(info.stepCount, r.stepCount);
    EXPECT_EQ(info.flags, r.flags);
    EXPECT_EQ(info.defaultNormalizedValue, 0.0);
    EXPECT_EQ(info.unitId, kRootUnitId);
    // The plain range a host derives, and its step count's agreement with it.
    EXPECT_EQ(controller().normalizedParamToPlain(r.id, 1.0) -
                  controller().normalizedParamToPlain(r.id, 0.0),
              r.stepCount > 0 ? r.stepCount : 1.0);

    // The 2.4 build's name and label for the same parameter.
    RecordingHost host;
    // Loads the 2.4 build and calls its entry point with the recording host's callback to get an
    // effect to compare against.
    PluginLibrary vst2 = OpenTardimark();
    ASSERT_TRUE(vst2.loaded()) << vst2.error();
    AEffect* e = vst2.main()(RecordingHost::callback());
    ASSERT_NE(e, nullptr);
    char text[64] = {};
    Dispatch(e, effGetParamLabel, static_cast<VstInt32>(r.id), 0, text);
    EXPECT_EQ(Utf8(info.units), text);
    Dispatch(e, effGetParamName, static_cast<VstInt32>(r.id), 0, text);
    // Only the first 15 characters are compared; "Samples Or Seconds" is checked as "Samples Or
    // Seco".
    EXPECT_EQ(Utf8(info.title).substr(0, 15), text);
    // Closes the effect before the library object goes out of scope.
    Dispatch(e, effClose);
}

INSTANTIATE_TEST_SUITE_P(
    Tardimark, ParameterList,
    ::testing::Values(ParameterRow{"Samples", kSamples, "Samples", "", 4096, kCanAutomate},
                      ParameterRow{"Seconds", kSeconds, "Seconds", "seconds", 0, kCanAutomate},
                      ParameterRow{"Mode", kSamplesOrSeconds, "Samples Or Seconds", "", 1,
                                   kCanAutomate | kIsList}),
    CaseName<ParameterRow>);

// A host may take a new instance's first shown values from the defaults
// (Ardour 7.3 does): they are the remembered values the instance runs.
TEST_F(Face, DefaultsAreTheValuesTheInstanceStartsFrom) {
    // Seeded values stand in for what earlier runs remembered. Samples 1229 normalises to 1229 /
    // 4096, Seconds is left unseeded so it reads 0, and the mode reads 1.
    IsolatedStore::Seed("Samples", 1229.0f);
    IsolatedStore::Seed("SamplesOrSeconds", 1.0f);
    Instantiated();
    // Each index is checked twice, as the default in ParameterInfo and as the current value; both
    // must match.
    const double expected[] = {1229.0 / 4096.0, 0.0, 1.0};
    for (std::int32_t index = 0; index < 3; ++index) {
        ParameterInfo info{};
        ASSERT_EQ(controller().getParameterInfo(index, &info), kResultOk);
        EXPECT_EQ(info.defaultNormalizedValue, expected[index]) << index;
        EXPECT_EQ(controller().getParamNormalized(static_cast<ParamID>(index)), expected[index]);
    }
}

// The 2.4 build remembers whatever value a host sets, in range or not; a
// host is shown only normalised values, 0 for one that is not a number.
TEST_F(Face, RememberedValuesOutOfRangeShownWithinRange) {
    // The store is seeded directly: 6144 lies above the 4096 top, −0.5 lies below 0, and NaN is
    // not a number. They are expected to show as 1, 0 and 0.
    IsolatedStore::Seed("Samples", 6144.0f);
    IsolatedStore::Seed("Seconds", -0.5f);
    IsolatedStore::Seed("SamplesOrSeconds", std::numeric_limits<float>::quiet_NaN());
    Instantiated();
    const double expected[] = {1.0, 0.0, 0.0};
    for (std::int32_t index = 0; index < 3; ++index) {
        ParameterInfo info{};
        ASSERT_EQ(controller().getParameterInfo(index, &info), kResultOk);
        EXPECT_EQ(info.defaultNormalizedValue, expected[index]) << index;
        EXPECT_EQ(controller().getParamNormalized(static_cast<ParamID>(index)), expected[index]);
    }
}

TEST_F(Face, ParameterIndexesAndIdsOutOfRangeRefused) {
    Instantiated();
    ParameterInfo info{};
    // −1 and INT32_MIN are negative, and 3 is one past the last of the three parameters.
    for (std::int32_t index : {-1, 3, INT32_MIN})
        EXPECT_EQ(controller().getParameterInfo(index, &info), kInvalidArgument) << index;
    EXPECT_EQ(controller().getParameterInfo(0, nullptr), kInvalidArgument);
    String128 text{};
    double normalized = 0.25;
    std::u16string one = Utf16("1");
    // ID 3 and kNoParamId are unknown; every call on them is refused, and reading one gives 0.
    for (ParamID id : {3u, kNoParamId}) {
        EXPECT_EQ(controller().getParamStringByValue(id, 0.5, text), kInvalidArgument);
        EXPECT_EQ(controller().getParamValueByString(id, one.data(), &normalized),
                  kInvalidArgument);
        EXPECT_EQ(controller().setParamNormalized(id, 0.5), kInvalidArgument);
        EXPECT_EQ(controller().getParamNormalized(id), 0.0);
    }
    EXPECT_EQ(controller().getParamStringByValue(0, 0.5, nullptr), kInvalidArgument);
    EXPECT_EQ(controller().getParamValueByString(0, nullptr, &normalized), kInvalidArgument);
    // The refused parse left the caller's value as it was.
    EXPECT_EQ(normalized, 0.25);
}

struct TextRow {
    const char* name;
    ParamID id;
    double normalized;
    // Both formats are expected to show this exact text.
    const char* text;  // what both formats show
    // Where Seconds passes through float, this is the float value widened to double, as in
    // SecondsTenth.
    double plain;      // the plain value a host derives
};
inline std::ostream& operator<<(std::ostream& os, const TextRow& r) { return os << r.name; }

class ValueText : public Face, public ::testing::WithParamInterface<TextRow> {};

// The text for a value is the 2.4 build's display after it was set to that
// value; reading the text back gives a value with the same text.
TEST_P(ValueText, MatchesTheOtherFormatAndReadsBack) {
    const TextRow& r = GetParam();
    Instantiated();
    String128 text{};
    // Value to text through VST3; the 2.4 build below is then set to the same normalised value and
    // must display the same text.
    ASSERT_EQ(controller().getParamStringByValue(r.id, r.normalized, text), kResultOk);
    EXPECT_EQ(Utf8(text), r.text);
    EXPECT_EQ(controller().normalizedParamToPlain(r.id, r.normalized), r.plain);

    RecordingHost host;
    PluginLibrary vst2 = OpenTardimark();
    ASSERT_TRUE(vst2.loaded()) << vst2.error();
    AEffect* e = vst2.main()(RecordingHost::callback());
    ASSERT_NE(e, nullptr);
    // The 2.4 interface takes a float, so the value is narrowed before setting.
    e->setParameter(e, static_cast<VstInt32>(r.id), static_cast<float>(r.normalized));
    char display[64] = {};
    Dispatch(e, effGetParamDisplay, static_cast<VstInt32>(r.id), 0, display);
    EXPECT_EQ(std::string(display), r.text) << "the 2.4 build";
    Dispatch(e, effClose);

    std::u16string typed = Utf16(r.text);
    double parsed = -1.0;
    // Text back to value: the parsed value must give the same plain value, and normalising that
    // plain value must give back exactly the parsed value.
    ASSERT_EQ(controller().getParamValueByString(r.id, typed.data(), &parsed), kResultOk);
    EXPECT_EQ(controller().normalizedParamToPlain(r.id, parsed), r.plain);
    EXPECT_EQ(controller().plainParamToNormalized(r.id, r.plain), parsed);
}

INSTANTIATE_TEST_SUITE_P(
    Tardimark, ValueText,
    ::testing::Values(TextRow{"SamplesZero", kSamples, 0.0, "0", 0},
                      TextRow{"Samples1229", kSamples, 1229.0 / 4096.0, "1229", 1229},
                      TextRow{"SamplesRoundedUp", kSamples, 0.3, "1229", 1229},
                      TextRow{"SamplesTop", kSamples, 1.0, "4096", 4096},
                      TextRow{"SecondsZero", kSeconds, 0.0, "0.000", 0},
                      TextRow{"SecondsTenth", kSeconds, 0.1, "0.100", static_cast<double>(0.1f)},
                      TextRow{"SecondsQuarter", kSeconds, 0.25, "0.250", 0.25},
                      TextRow{"SecondsTop", kSeconds, 1.0, "1.000", 1},
                      TextRow{"ModeSamples", kSamplesOrSeconds, 0.0, "Samples", 0},
                      TextRow{"ModeJustBelowHalf", kSamplesOrSeconds, 0.49, "Samples", 0},
                      TextRow{"ModeHalf", kSamplesOrSeconds, 0.5, "Seconds", 1},
                      TextRow{"ModeSeconds", kSamplesOrSeconds, 1.0, "Seconds", 1}),
    CaseName<TextRow>);

TEST_F(Face, TextsThatAreNoValueRefused) {
    Instantiated();
    const struct {
        ParamID id;
        std::u16string text;
    } rows[] = {
        {kSamples, u"4097"},
        {kSamples, u"-1"},
        {kSamples, u"many"},
        {kSamples, u""},
        {kSeconds, u"1.5"},
        {kSeconds, u"0.5 s"},
        {kSeconds, u"nan"},
        {kSamplesOrSeconds, u"seconds"},
        {kSamplesOrSeconds, u"Sekunden\u00e9"},
        {kSamplesOrSeconds, u"2"},
    };
    for (const auto& row : rows) {
        std::u16string text = row.text;
        // Preset so the test can show that a refusal leaves the output untouched; these refusals
        // are kResultFalse, not kInvalidArgument.
        double normalized = 0.75;
        EXPECT_EQ(controller().getParamValueByString(row.id, text.data(), &normalized),
                  kResultFalse)
            << ToUtf8(row.text.c_str(), row.text.size());
        EXPECT_EQ(normalized, 0.75);
    }
    // 128 units without a NUL are no text either.
    std::u16string unterminated(128, u'1');
    double normalized = 0.75;
    EXPECT_EQ(controller().getParamValueByString(kSamples, unterminated.data(), &normalized),
              kResultFalse);
}

// A value set by the host that changes nothing is not remembered; a change
// is. Values outside 0..1 are refused.
TEST_F(Face, SetParamNormalizedRemembersChangesOnly) {
    Instantiated();
    // Samples starts at 0, so setting 0 changes nothing and must not reach the store.
    EXPECT_EQ(controller().setParamNormalized(kSamples, 0.0), kResultOk);
    for (double bad : {1.5, -0.1, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(controller().setParamNormalized(kSamplesOrSeconds, bad), kInvalidArgument);
    EXPECT_EQ(controller().getParamNormalized(kSamplesOrSeconds), 0.0);
    EXPECT_EQ(controller().setParamNormalized(kSamplesOrSeconds, 1.0), kResultOk);
    EXPECT_EQ(controller().getParamNormalized(kSamplesOrSeconds), 1.0);
    // Only the end of the instance guarantees that set values reached the store. Samples must then
    // be absent, and the mode stored with the exact bits of 1.0f.
    Release();
    EXPECT_FALSE(IsolatedStore::Bits("Samples").has_value()) << "an unchanged value remembered";
    EXPECT_EQ(IsolatedStore::Bits("SamplesOrSeconds"), BitsOf(1.0f));
}

// ---- state ----

struct BadStream {
    const char* name;
    // Passed whole to both setState and setComponentState, each through its own stream.
    std::vector<char> bytes;
};
inline std::ostream& operator<<(std::ostream& os, const BadStream& b) { return os << b.name; }

class StateRefused : public Face, public ::testing::WithParamInterface<BadStream> {};

// A stream that is not one state of this plug-in changes nothing: not the
// values, not the latency, and no restart follows.
TEST_P(StateRefused, ChangesNothing) {
    // With 1229 samples seeded, the latency before and after the refused state must be 1229.
    IsolatedStore::Seed("Samples", 1229.0f);
    Started();
    const std::vector<char> before = State();
    // Two streams are built from the same bytes, because reading advances a stream's position and
    // the second call must see the bytes from the start.
    MemoryStream forComponent(GetParam().bytes), forController(GetParam().bytes);
    EXPECT_EQ(component().setState(&forComponent), kResultFalse);
    EXPECT_EQ(controller().setComponentState(&forController), kResultFalse);
    EXPECT_EQ(State(), before);
    EXPECT_EQ(processor().getLatencySamples(), 1229u);
    // A block after the refusals must announce nothing; a refused state leaves no pending latency
    // change.
    EXPECT_EQ(Block(), kResultOk);
    EXPECT_EQ(handler.restarts(), 0);
}

std::vector<char> SavedState() {  // Samples 2048, Seconds 0.5, mode 0
    return {'V', 't', 'd', 'm', 1, 0, 0, 0, 0, 0, 0, 0x45, 0, 0, 0, 0x3F, 0, 0, 0, 0};
}

// Starts from SavedState, cuts or pads it with zero bytes to size, then overwrites one byte if it
// lies within that size. With(99, 0, 19) only drops the last byte, since 99 ≥ 19; With(99, 0, 21)
// only appends a zero.
std::vector<char> With(std::size_t at, char value, std::size_t size = 20) {
    std::vector<char> bytes = SavedState();
    bytes.resize(size, 0);
    if (at < size) bytes[at] = value;
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Tardimark, StateRefused,
                         ::testing::Values(BadStream{"Empty", {}},
                                           BadStream{"Short", With(99, 0, 19)},
                                           BadStream{"Long", With(99, 0, 21)},
                                           BadStream{"Garbage", std::vector<char>(20, '\x5A')},
                                           BadStream{"Foreign", With(0, 'X')},
                                           BadStream{"NewerVersion", With(4, 2)}),
                         CaseName<BadStream>);

TEST_F(Face, StateWrittenAtTheStreamsPositionAndReadBack) {
    Started();
    MemoryStream good(SavedState());
    // A good state takes effect at once: the latency and the controller's values follow it without
    // a block.
    EXPECT_EQ(component().setState(&good), kResultOk);
    EXPECT_EQ(processor().getLatencySamples(), 2048u);
    EXPECT_EQ(controller().getParamNormalized(kSeconds), 0.5);

    // The stream starts holding 48 bytes, and its position is given as 48.
    MemoryStream saved(std::vector<char>(48, 'H'), 48);
    ASSERT_EQ(component().getState(&saved), kResultOk);
    std::vector<char> expected(48, 'H');
    const std::vector<char> state = SavedState();
    expected.insert(expected.end(), state.begin(), state.end());
    // The 48 bytes are kept and the state is appended after them, so getState writes at the
    // stream's current position, and what it writes equals SavedState byte for byte.
    EXPECT_EQ(saved.bytes(), expected);

    // The controller's own state is empty both ways.
    MemoryStream own;
    // The controller's own state is empty: it writes nothing and accepts any bytes.
    EXPECT_EQ(controller().getState(&own), kResultOk);
    EXPECT_TRUE(own.bytes().empty());
    MemoryStream anything(std::vector<char>(5, 'x'));
    EXPECT_EQ(controller().setState(&anything), kResultOk);
    EXPECT_EQ(component().setState(nullptr), kInvalidArgument);
    EXPECT_EQ(component().getState(nullptr), kInvalidArgument);
    EXPECT_EQ(controller().setComponentState(nullptr), kInvalidArgument);
    // A restored state must not reach the store; only values the host sets are remembered.
    Release();
    EXPECT_FALSE(IsolatedStore::Bits("Samples").has_value()) << "a restore remembered";
}

// ---- buses and blocks ----

TEST_F(Face, OneStereoBusEachWayAndNothingElse) {
    Instantiated();
    ASSERT_EQ(buses.audioIn.size(), 1u);
    ASSERT_EQ(buses.audioOut.size(), 1u);
    EXPECT_EQ(Utf8(buses.audioIn[0].name), "Stereo In");
    EXPECT_EQ(Utf8(buses.audioOut[0].name), "Stereo Out");
    for (const BusInfo* bus : {&buses.audioIn[0], &buses.audioOut[0]}) {
        EXPECT_EQ(bus->channelCount, 2);
        EXPECT_EQ(bus->busType, kMain);
        EXPECT_EQ(bus->flags, kDefaultActive);
    }
    BusInfo bus{};
    // Each row is a media type, a direction and an index: input index 1, output index −1, an event
    // bus, direction 2, and media type 7. getBusInfo and activateBus refuse all of them alike.
    const std::int32_t bad[][3] = {{kAudio, kInput, 1},
                                   {kAudio, kOutput, -1},
                                   {kEvent, kInput, 0},
                                   {kAudio, 2, 0},
                                   {7, kInput, 0}};
    for (const auto& b : bad) {
        EXPECT_EQ(component().getBusInfo(b[0], b[1], b[2], &bus), kInvalidArgument);
        EXPECT_EQ(component().activateBus(b[0], b[1], b[2], 1), kInvalidArgument);
    }
    EXPECT_EQ(component().getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(component().getBusInfo(kAudio, kInput, 0, nullptr), kInvalidArgument);

    // two has two entries, so the TwoInputs row can pass two input arrangements.
    SpeakerArrangement stereo = kArrStereo, mono = kArrMono, two[2] = {kArrStereo, kArrStereo};
    const struct {
        const char* name;
        SpeakerArrangement* in;
        std::int32_t numIns;
        SpeakerArrangement* out;
        std::int32_t numOuts;
        tresult answer;
    } rows[] = {
        {"Stereo", &stereo, 1, &stereo, 1, kResultOk},
        {"MonoIn", &mono, 1, &stereo, 1, kResultFalse},
        {"MonoOut", &stereo, 1, &mono, 1, kResultFalse},
        {"TwoInputs", two, 2, &stereo, 1, kResultFalse},
        {"NoOutput", &stereo, 1, nullptr, 0, kResultFalse},
        {"NullArrays", nullptr, 1, nullptr, 1, kResultFalse},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(processor().setBusArrangements(row.in, row.numIns, row.out, row.numOuts),
                  row.answer)
            << row.name;
        // Checked after every row, refused ones included, so a refused proposal must not
        // half-apply.
        SpeakerArrangement now = 0;
        EXPECT_EQ(processor().getBusArrangement(kOutput, 0, &now), kResultOk);
        EXPECT_EQ(now, kArrStereo) << row.name << ": stereo kept";
    }
    // There is no second input bus to ask about.
    EXPECT_EQ(processor().getBusArrangement(kInput, 1, &stereo), kInvalidArgument);
    // Only 32-bit samples are processed.
    EXPECT_EQ(processor().canProcessSampleSize(kSample32), kResultOk);
    EXPECT_EQ(processor().canProcessSampleSize(kSample64), kResultFalse);
    EXPECT_EQ(processor().getTailSamples(), 0u);
}

// A block the face refuses leaves every buffer as it was.
TEST_F(Face, BlocksRefusedUntilSetUpAndActiveAndWithinTheMaximum) {
    // Instantiated only: the first block comes before any set-up.
    Instantiated();
    // The buffers hold twice kBlock samples, so a block of kBlock + 1 fits in memory but lies
    // above the set-up maximum.
    ProcessBuffers buffers({2}, {2}, 2 * kBlock, false, kRate);
    // Each use refills the buffers: inputs at 0.5, outputs at −1, and a change of Samples to 1.0.
    // The returned check expects a refusal, outputs still all −1, and a latency still 0, which
    // shows the queued change was not applied.
    auto untouched = [&](const char* what) {
        for (int c = 0; c < 2; ++c) {
            std::fill_n(buffers.input(0, c), 2 * kBlock, 0.5f);
            std::fill_n(buffers.output(0, c), 2 * kBlock, -1.0f);
        }
        // If applied, this change would set Samples to the top, 4096 samples, so a latency of 0
        // afterwards shows it was dropped.
        buffers.inputChanges().add(kSamples, 0, 1.0);
        return [&buffers, what, this](tresult answer) {
            EXPECT_NE(answer, kResultOk) << what;
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(
                    std::count(buffers.output(0, c), buffers.output(0, c) + 2 * kBlock, -1.0f),
                    2 * kBlock)
                    << what;
            EXPECT_EQ(processor().getLatencySamples(), 0u) << what << ": a change applied";
            buffers.finishBlock(0);
        };
    };
    untouched("before set-up")(processor().process(buffers.data(kBlock)));
    // Sets kBlock as the maximum block size.
    ASSERT_EQ(instance->setupProcessing(kRate, kBlock), kResultOk);
    untouched("inactive")(processor().process(buffers.data(kBlock)));
    instance->activate();
    // 65 samples is one over the maximum of 64.
    untouched("above the maximum")(processor().process(buffers.data(kBlock + 1)));
    {
        // The check is built before the sample size is changed, so the buffers are refilled while
        // the data is still marked 32-bit.
        auto check = untouched("64-bit samples");
        ProcessData* data = buffers.data(kBlock);
        data->symbolicSampleSize = kSample64;
        check(processor().process(data));
        data->symbolicSampleSize = kSample32;
    }
    untouched("negative length")(processor().process(buffers.data(-1)));
    EXPECT_EQ(processor().process(nullptr), kInvalidArgument);

    ProcessSetup setup{kRealtime, kSample32, kBlock, kRate};
    // Refused set-ups are 64-bit samples, a zero maximum block, a zero rate and a NaN rate.
    const ProcessSetup bad[] = {
        {kRealtime, kSample64, kBlock, kRate},
        {kRealtime, kSample32, 0, kRate},
        {kRealtime, kSample32, kBlock, 0.0},
        {kRealtime, kSample32, kBlock, std::numeric_limits<double>::quiet_NaN()}};
    for (ProcessSetup b : bad) EXPECT_NE(processor().setupProcessing(&b), kResultOk);
    EXPECT_EQ(processor().setupProcessing(nullptr), kInvalidArgument);
    // A valid set-up is accepted even though the instance is active from activate above.
    EXPECT_EQ(processor().setupProcessing(&setup), kResultOk);
}

// What a host may leave out: the lists, the context, a bus, a channel.
// The output follows the input where there is one, and is silent where
// the input is missing.
TEST_F(Face, MissingPartsOfABlock) {
    Started();
    ProcessBuffers buffers({2}, {2}, kBlock, false, kRate);
    // Each sample gets a distinct value, 0.125 × (channel + 1) + 0.001 × index; for example
    // channel 1, sample 2 gets 0.252. Outputs start at 9, so a match shows the block wrote them.
    auto fill = [&] {
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < kBlock; ++i)
                buffers.input(0, c)[i] =
                    0.125f * static_cast<float>(c + 1) + 0.001f * static_cast<float>(i);
            std::fill_n(buffers.output(0, c), kBlock, 9.0f);
        }
    };
    // Compares bytes, so passing requires an exact copy, not just a close one.
    auto passed = [&](int channel) {
        return std::memcmp(buffers.input(0, channel), buffers.output(0, channel),
                           kBlock * sizeof(float)) == 0;
    };
    auto silent = [&](int channel) {
        return std::count(buffers.output(0, channel), buffers.output(0, channel) + kBlock, 0.0f) ==
               kBlock;
    };

    fill();
    ProcessData* data = buffers.data(kBlock);
    // With no change lists, no event lists and no context, the block still runs and copies input
    // to output.
    data->inputParameterChanges = data->outputParameterChanges = nullptr;
    data->inputEvents = data->outputEvents = nullptr;
    data->processContext = nullptr;
    ASSERT_EQ(processor().process(data), kResultOk);
    EXPECT_TRUE(passed(0) && passed(1)) << "without lists and context";

    fill();
    data = buffers.data(kBlock);
    // No input buses at all: both output channels become silent, replacing the 9s.
    data->inputs = nullptr;
    data->numInputs = 0;
    ASSERT_EQ(processor().process(data), kResultOk);
    EXPECT_TRUE(silent(0) && silent(1)) << "without inputs";

    ProcessBuffers oneMissing({2}, {2}, kBlock, false, kRate);
    // Only channel 0 carries input (0.25 everywhere); channel 1's input pointer is made null, and
    // its output starts at 9.
    for (int i = 0; i < kBlock; ++i) oneMissing.input(0, 0)[i] = 0.25f;
    std::fill_n(oneMissing.output(0, 1), kBlock, 9.0f);
    oneMissing.pointInput(0, 1, nullptr);
    // The output pointer is taken before process, so the check reads the buffer the block wrote
    // into.
    float* const left = oneMissing.output(0, 0);
    ASSERT_EQ(processor().process(oneMissing.data(kBlock)), kResultOk);
    EXPECT_EQ(std::count(left, left + kBlock, 0.25f), kBlock) << "the channel that is there";
    // The channel with no input comes out silent, not left at 9.
    EXPECT_EQ(std::count(oneMissing.output(0, 1), oneMissing.output(0, 1) + kBlock, 0.0f), kBlock);

    fill();
    data = buffers.data(kBlock);
    // No output buses: the block is still accepted.
    data->outputs = nullptr;
    data->numOutputs = 0;
    EXPECT_EQ(processor().process(data), kResultOk) << "without outputs";
}

// ---- the latency as the host hears of it ----

// Parameter changes in a block: the last valid point of each queue counts;
// unknown IDs and bad points change nothing.
TEST_F(Face, BlockChangesTakeTheLastValidPoint) {
    Started();
    ProcessBuffers buffers({2}, {2}, kBlock, false, kRate);
    auto& changes = buffers.inputChanges();
    // The valid points in this queue are offset 0 at 0.25 and offset 10 at 0.5. Offset 5 goes
    // backwards, offset 64 is not inside a 64-sample block, and 1.5 is outside 0..1. So 0.5
    // counts: 0.5 × 4096 = 2048.
    changes.add(kSamples, 0, 0.25);
    changes.add(kSamples, 10, 0.5);
    changes.add(kSamples, 5, 0.75);      // before the previous point
    changes.add(kSamples, kBlock, 1.0);  // beyond the block
    changes.add(kSamples, 20, 1.5);      // not a normalised value
    // ID 7 and kNoParamId belong to no parameter and change nothing.
    changes.add(7, 0, 1.0);
    changes.add(kNoParamId, 0, 1.0);
    ASSERT_EQ(instance->process(buffers, kBlock), kResultOk);
    EXPECT_EQ(processor().getLatencySamples(), 2048u);
    EXPECT_EQ(instance->hostLatency(), 2048u);
    // The change is announced once, as a latency restart, after this block.
    EXPECT_EQ(handler.latencyRestarts(), 1);
}

// However the latency changed, the host hears of it once, from the end of
// the next block, and never from the call that changed it.
TEST_F(Face, LatencyChangeAnnouncedFromTheNextBlock) {
    // Seconds 0.1 is used once the mode switches: 4800 samples at 48000, and 9600 at 96000.
    IsolatedStore::Seed("Seconds", 0.1f);
    Started();
    // Samples starts at 0 in samples mode, so the host starts with no latency.
    EXPECT_EQ(instance->hostLatency(), 0u);

    // 0.5 × 4096 = 2048. getLatencySamples reports it at once, but nothing is announced until a
    // block.
    EXPECT_EQ(controller().setParamNormalized(kSamples, 0.5), kResultOk);
    EXPECT_EQ(processor().getLatencySamples(), 2048u) << "current before any block";
    EXPECT_EQ(handler.restarts(), 0) << "restart from setParamNormalized";
    EXPECT_EQ(Block(), kResultOk);
    // The one restart came from inside process.
    EXPECT_EQ(handler.restartsInProcess(), 1);
    EXPECT_EQ(instance->hostLatency(), 2048u);

    // A change and its undoing before the next block: nothing to announce.
    EXPECT_EQ(controller().setParamNormalized(kSamples, 0.25), kResultOk);
    EXPECT_EQ(controller().setParamNormalized(kSamples, 0.5), kResultOk);
    EXPECT_EQ(Block(), kResultOk);
    EXPECT_EQ(handler.restarts(), 1);

    // Seconds mode from a block; then a new rate, with the instance kept
    // active as some hosts do.
    EXPECT_EQ(Block(kSamplesOrSeconds, 1.0), kResultOk);
    // The mode switch to seconds arrives in a block; 0.1 s × 48000 = 4800.
    EXPECT_EQ(instance->hostLatency(), 4800u);
    ProcessSetup setup{kRealtime, kSample32, kBlock, 96000.0};
    EXPECT_EQ(processor().setupProcessing(&setup), kResultOk);
    // At the new rate the latency is 0.1 × 96000 = 9600 at once, but the count stays at 2, from
    // the blocks at 734 and 746; set-up itself announced nothing.
    EXPECT_EQ(processor().getLatencySamples(), 9600u);
    EXPECT_EQ(handler.restarts(), 2);
    EXPECT_EQ(Block(), kResultOk);
    EXPECT_EQ(instance->hostLatency(), 9600u);

    // Without a handler the change waits for one.
    EXPECT_EQ(controller().setComponentHandler(nullptr), kResultOk);
    // Back to samples mode, 2048. The block after it runs with no handler, so the count stays at
    // 3, the third coming from the block at 752.
    EXPECT_EQ(controller().setParamNormalized(kSamplesOrSeconds, 0.0), kResultOk);
    EXPECT_EQ(Block(), kResultOk);
    EXPECT_EQ(handler.restarts(), 3);
    EXPECT_EQ(controller().setComponentHandler(&handler), kResultOk);
    // Once the handler is back, the next block announces the waiting change: 4 restarts, and the
    // host now sees 2048.
    EXPECT_EQ(Block(), kResultOk);
    EXPECT_EQ(handler.restarts(), 4);
    EXPECT_EQ(instance->hostLatency(), 2048u);
    // Every restart came from a block and was a latency restart.
    EXPECT_EQ(handler.restarts(), handler.restartsInProcess());
    EXPECT_EQ(handler.restarts(), handler.latencyRestarts());
}

// The handler taken away and given again while the audio thread announces
// changes with it: every reference the face took comes back, and every
// restart came from a block.
TEST_F(Face, HandlerSwappedWhileBlocksAnnounce) {
    Started();
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // Each block alternates Samples between 0.25 and 0.5, so every block changes the latency
    // between 1024 and 2048. The loop runs at least 200 blocks and until stop is set.
    std::thread audio([&] {
        ProcessBuffers buffers({2}, {2}, kBlock, false, kRate);
        for (int i = 0; !stop.load() || i < 200; ++i, blocks.fetch_add(1)) {
            buffers.inputChanges().add(kSamples, 0, (i % 2) ? 0.5 : 0.25);
            instance->process(buffers, kBlock);
        }
    });
    // Swaps the handler between null and the real one for at least 200 rounds and until the audio
    // thread has run 200 blocks, so the swaps overlap the blocks.
    for (int round = 0; round < 200 || blocks.load() < 200; ++round) {
        controller().setComponentHandler(round % 2 ? &handler : nullptr);
        std::this_thread::yield();
    }
    // Ends with the handler set, so exactly one reference should be left held.
    controller().setComponentHandler(&handler);
    stop.store(true);
    audio.join();
    EXPECT_GT(handler.restarts(), 0);
    EXPECT_EQ(handler.restarts(), handler.restartsInProcess());
    // Every reference taken during the swaps was given back; only the final setting's reference
    // remains.
    EXPECT_EQ(handler.references(), 1);
}

}  // namespace
}  // namespace testhost
