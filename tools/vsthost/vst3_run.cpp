/*
 * Runs a VST3 plug-in from start to finish for the host. RunVst3 loads the module, picks the first
 * class of the audio-module category, instantiates it and turns each parameter setting into an ID
 * and a normalised value. It then starts processing and drives Vst3Processor block by block,
 * through either an audio file or a generated signal. Vst3Processor maps the block runner's flat
 * channel arrays onto the instance's buses through ProcessBuffers and counts the blocks whose
 * process call fails. Afterwards the latency the plug-in reports is compared with the latency the
 * host holds, the instance is deactivated and torn down, and a vst3host::Error becomes Failure.
 */
#include "vst3_run.h"

#include <cmath>
#include <optional>

#include "host_error.h"
#include "value_search.h"
#include "vst3_error.h"
#include "vst3_instance.h"
#include "vst3_module.h"
#include "vst3_report.h"
#include "vst3_text.h"

namespace vsthost {
namespace {

// The instance's audio buses as the block runs see them: every bus's
// channels in a row, pointed at the run's buffers for each block.
class Vst3Processor final : public BlockProcessor {
public:
    // The per-bus channel counts are copied, so the processor's shape is fixed from construction
    // on.
    Vst3Processor(vst3host::Instance& instance, vst3host::ProcessBuffers& buffers,
                  const vst3host::Buses& buses)
        : instance_(instance),
          buffers_(buffers),
          inputs_(buses.inputChannels()),
          outputs_(buses.outputChannels()) {}

    int inputs() const override { return Sum(inputs_); }
    int outputs() const override { return Sum(outputs_); }
    // inputs and outputs are flat arrays. With input buses of 2 and 1 channels, inputs[0] and
    // inputs[1] go to bus 0 and inputs[2] to bus 1.
    void process(float** inputs, float** outputs, int frames) override {
        int k = 0;
        for (std::size_t b = 0; b < inputs_.size(); ++b)
            for (int c = 0; c < inputs_[b]; ++c)
                buffers_.pointInput(static_cast<int>(b), c, inputs[k++]);
        k = 0;
        for (std::size_t b = 0; b < outputs_.size(); ++b)
            for (int c = 0; c < outputs_[b]; ++c)
                buffers_.pointOutput(static_cast<int>(b), c, outputs[k++]);
        // A failing process call does not stop the run; it is only counted and later reported in
        // the latency notes.
        const vst3::tresult r = instance_.process(buffers_, frames);
        if (r != vst3::kResultOk) ++refusals_;
    }
    long long refusals() const { return refusals_; }

private:
    static int Sum(const std::vector<int>& channels) {
        int n = 0;
        for (const int c : channels) n += c;
        return n;
    }

    vst3host::Instance& instance_;
    vst3host::ProcessBuffers& buffers_;
    std::vector<int> inputs_, outputs_;
    long long refusals_ = 0;
};

const vst3host::ClassEntry& AudioClass(const std::vector<vst3host::ClassEntry>& classes,
                                       const std::string& path) {
    // The first class with the audio-module category wins; any later ones are ignored.
    for (const auto& c : classes)
        if (vst3host::FieldText(c.info.category) == vst3::kAudioModuleClass) return c;
    throw Failure("no class of category \"" + std::string(vst3::kAudioModuleClass) + "\" in " +
                  path + " (" + std::to_string(classes.size()) + " classes)");
}

// The parameter a --param names: an index, a title, or a short title.
const vst3::ParameterInfo& ResolveParameter(const std::vector<vst3::ParameterInfo>& parameters,
                                            const ParamSetting& s) {
    if (s.byIndex) {
        // An index at or past the parameter count is a usage error that states how many parameters
        // there are.
        if (static_cast<std::size_t>(s.index) < parameters.size())
            return parameters[static_cast<std::size_t>(s.index)];
        throw UsageError("no parameter " + s.key + " (the plug-in has " +
                         std::to_string(parameters.size()) +
                         (parameters.size() == 1 ? " parameter)" : " parameters)"));
    }
    // Full titles are tried on every parameter before any short title, so a title beats another
    // parameter's equal short title.
    for (const auto& p : parameters)
        if (vst3host::ToUtf8(p.title) == s.key) return p;
    for (const auto& p : parameters)
        if (vst3host::ToUtf8(p.shortTitle) == s.key) return p;
    // The error lists every full title so the user can see the exact spelling.
    std::string names;
    for (const auto& p : parameters)
        names += (names.empty() ? "\"" : ", \"") + vst3host::ToUtf8(p.title) + "\"";
    throw UsageError("no parameter named \"" + s.key +
                     "\" (names are case-sensitive; the plug-in shows " +
                     (names.empty() ? std::string("none") : names) + ")");
}

// The normalised value of a setting: the number given, or the text through
// the controller's own conversion, or else the value whose display shows it.
double ValueOf(vst3::IEditController& controller, const vst3::ParameterInfo& p,
               const ParamSetting& s) {
    // A numeric setting is used as given, with no range check here.
    if (!s.isText) return s.value;
    std::u16string text = vst3host::ToUtf16(s.text);
    double v = 0.0;
    // The controller's own conversion is tried first. A result outside 0..1, or NaN (which fails
    // both comparisons), is treated as the plug-in's failure rather than a usage error.
    if (controller.getParamValueByString(p.id, text.data(), &v) == vst3::kResultOk) {
        if (!(v >= 0.0 && v <= 1.0))
            throw Failure("getParamValueByString answered " + std::to_string(v) + " for \"" +
                          s.text + "\", outside 0..1");
        return v;
    }
    // Otherwise FindValueShowing is asked for a normalised value whose display, through
    // Vst3Display, reads the given text; the step count is passed along, and found.why explains a
    // miss.
    const ValueSearch found = FindValueShowing(
        [&](double n) { return Vst3Display(controller, p.id, n); }, s.text, p.stepCount);
    if (!found.value)
        throw UsageError("parameter \"" + vst3host::ToUtf8(p.title) + "\" never shows \"" + s.text +
                         "\": " + found.why);
    return *found.value;
}

std::string LatencyNotes(const vst3host::Instance& instance,
                         const vst3host::ComponentHandler& handler, long long latency,
                         std::uint32_t atActivation, long long refusals) {
    const auto count = [](long long n, const char* one) {
        return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
    };
    // The text counts one read as the one at activation, so 3 reads print as "read 2 times more".
    std::string notes = "host's latency:  " + count(instance.hostLatency(), "sample") + " (" +
                        std::to_string(atActivation) + " at activation, read " +
                        count(instance.latencyReads() - 1, "time") + " more after a restart)\n";
    notes += "restarts:        " + std::to_string(handler.restarts()) + " (" +
             std::to_string(handler.latencyRestarts()) + " with kLatencyChanged, " +
             std::to_string(handler.restartsInProcess()) + " from inside process)\n";
    // A mismatch means the plug-in's latency read after the run differs from what the host last
    // took over.
    if (instance.hostLatency() != latency)
        notes +=
            "                 the host's latency is NOT the plug-in's: a change was not "
            "announced\n";
    if (refusals > 0)
        notes +=
            "process:         answered other than kResultOk for " + count(refusals, "block") + "\n";
    return notes;
}

}  // namespace

RunOutcome RunVst3(const Options& o, const std::string& path, AudioFileRun* file, std::FILE* out) {
    // Rejected before anything is loaded.
    if (o.program) throw UsageError("--program is for VST 2.4 plug-ins: VST3 has no programs here");
    try {
        vst3host::Module module(path);
        // The result is discarded; the call only makes a module whose factory fails getFactoryInfo
        // throw here.
        module.factoryInfo();  // hosts give up on a module whose factory does not answer it
        const std::vector<vst3host::ClassEntry> classes = module.classes();
        const vst3host::ClassEntry& cls = AudioClass(classes, path);

        vst3host::HostApplication host;
        vst3host::ComponentHandler handler;
        vst3host::Instance instance(module.factory(), cls.info.cid, host, handler);
        const vst3host::Buses buses = instance.instantiate();
        const std::vector<vst3::ParameterInfo> parameters = instance.readParameters();
        vst3::IEditController& controller = *instance.controller();

        std::vector<std::pair<vst3::ParamID, double>> settings;
        for (const auto& s : o.params) {
            const vst3::ParameterInfo& p = ResolveParameter(parameters, s);
            settings.emplace_back(p.id, ValueOf(controller, p, s));
        }

        RunOutcome r;
        // The rate comes from the rate option if given, else from the input file, else
        // kDefaultRate.
        r.rate = o.rate ? *o.rate : file ? file->rate() : kDefaultRate;
        instance.start(r.rate, o.blockSize, buses);
        // Saved before any block runs, so the notes can compare it with the host's latency at the
        // end.
        const std::uint32_t atActivation = instance.hostLatency();

        // The settings reach the processor as changes at the start of the
        // first block, and the controller as edits shown in its display.
        vst3host::ProcessBuffers buffers(buses.inputChannels(), buses.outputChannels(), o.blockSize,
                                         false, r.rate);
        for (const auto& [id, value] : settings) {
            // Each setting becomes a point at offset 0 of the first block. A second setting for
            // the same parameter replaces the first through append, and more distinct parameters
            // than the change list has queues fail.
            if (!buffers.inputChanges().add(id, 0, value))
                throw UsageError("too many parameters set at once");
            // The controller is told as well, so the parameter table printed next shows the set
            // values.
            controller.setParamNormalized(id, value);
        }

        if (out) {
            PrintVst3Identity(out, path, module, cls, instance, buses, parameters.size());
            PrintVst3Parameters(out, controller, parameters);
            std::fputc('\n', out);
        }
        Vst3Processor processor(instance, buffers, buses);
        r.inputs = processor.inputs();
        r.outputs = processor.outputs();
        r.check = file ? file->process(processor, o.blockSize, o.inPlace)
                       : RunGeneratedSignal(processor, r.rate, o.blockSize, o.inPlace);
        // Read after the run, so it reflects any latency change the plug-in made while processing.
        r.latency = instance.processor()->getLatencySamples();
        r.latencyNotes =
            LatencyNotes(instance, handler, r.latency, atActivation, processor.refusals());
        // Deactivated before teardown. The locals are then destroyed in reverse order, so the
        // module is unloaded last, after the instance.
        instance.deactivate();
        instance.teardown();
        return r;
    } catch (const vst3host::Error& e) {
        // Errors from the vst3host layer become Failure with the same message.
        throw Failure(e.what());
    }
}

}  // namespace vsthost
