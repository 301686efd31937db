#include "vst2_run.h"

#include "effect.h"
#include "host_error.h"
#include "plugin_module.h"
#include "report.h"
#include "value_search.h"

namespace vsthost {
namespace {

// The format shows parameter names in 16-byte fields: a longer name is cut.
constexpr std::size_t kShownNameLength = 15;

// The index a --param names, checked against what the plug-in shows. A
// name longer than the format shows matches by its first 15 characters.
VstInt32 ResolveParameter(Effect& effect, const ParamSetting& s) {
    const VstInt32 count = effect.record().numParams;
    if (s.byIndex) {
        if (s.index < count) return s.index;
        throw UsageError("no parameter " + s.key + " (the plug-in has " + std::to_string(count) +
                         (count == 1 ? " parameter)" : " parameters)"));
    }
    std::string names;
    VstInt32 cut = -1;
    for (VstInt32 i = 0; i < count; ++i) {
        const std::string name = effect.text(effGetParamName, i);
        if (name == s.key) return i;
        if (cut < 0 && s.key.size() > kShownNameLength && name.size() == kShownNameLength &&
            s.key.compare(0, kShownNameLength, name) == 0)
            cut = i;
        names += (names.empty() ? "" : ", ") + ("\"" + name + "\"");
    }
    if (cut >= 0) return cut;
    throw UsageError("no parameter named \"" + s.key +
                     "\" (names are case-sensitive; the plug-in shows " +
                     (names.empty() ? std::string("none") : names) + ")");
}

void CheckProgram(const Effect& effect, VstInt32 program) {
    const VstInt32 count = effect.record().numPrograms;
    if (program < count) return;
    throw UsageError("no program " + std::to_string(program) + " (the plug-in has " +
                     std::to_string(count) + (count == 1 ? " program)" : " programs)"));
}

// A text value goes through the plug-in's own conversion; a plug-in that
// refuses it is searched for the value whose display shows the text, by
// setting trial values (the format shows the current value only). When
// none shows it, the parameter gets its value back.
void SetParameter(Effect& effect, VstInt32 index, const ParamSetting& s) {
    if (!s.isText) {
        effect.setParameter(index, static_cast<float>(s.value));
        return;
    }
    std::vector<char> text(s.text.begin(), s.text.end());
    text.resize(std::max<std::size_t>(text.size() + 1, 512), '\0');  // room for a rewrite
    if (effect.dispatch(effString2Parameter, index, 0, text.data()) != 0) return;

    const float before = effect.parameter(index);
    const ValueSearch found = FindValueShowing(
        [&](double v) {
            effect.setParameter(index, static_cast<float>(v));
            return effect.text(effGetParamDisplay, index);
        },
        s.text, 0);
    if (!found.value) {
        effect.setParameter(index, before);
        throw UsageError("parameter \"" + effect.text(effGetParamName, index) +
                         "\" never shows \"" + s.text + "\": " + found.why);
    }
    effect.setParameter(index, static_cast<float>(*found.value));
}

}  // namespace

RunOutcome RunVst2(const Options& o, const std::string& path, AudioFileRun* file, std::FILE* out) {
    const PluginModule module(path);
    Effect effect(module);
    RunOutcome r;
    r.rate = o.rate ? *o.rate : file ? file->rate() : kDefaultRate;

    effect.open();
    effect.setUp(r.rate, o.blockSize);
    if (o.program) CheckProgram(effect, *o.program);
    std::vector<VstInt32> indexes;
    for (const auto& p : o.params) indexes.push_back(ResolveParameter(effect, p));

    effect.resume();
    if (o.program) effect.selectProgram(*o.program);
    for (std::size_t i = 0; i < o.params.size(); ++i) SetParameter(effect, indexes[i], o.params[i]);

    if (out) {
        PrintIdentity(out, effect, module);
        PrintPrograms(out, effect);
        PrintParameters(out, effect);
        std::fputc('\n', out);
    }
    effect.requireProcessReplacing();
    r.inputs = effect.inputs();
    r.outputs = effect.outputs();
    r.check = file ? file->process(effect, o.blockSize, o.inPlace)
                   : RunGeneratedSignal(effect, r.rate, o.blockSize, o.inPlace);
    r.latency = effect.latency();  // read after processing: set per block
    effect.suspend();
    effect.close();
    return r;
}

}  // namespace vsthost
