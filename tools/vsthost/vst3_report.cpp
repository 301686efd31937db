/*
 * Formats what the host reports about a VST3 plug-in. PrintVst3Identity writes one labelled line
 * each for the module, factory, class, controller, buses and parameter count. PrintVst3Parameters
 * writes a table with one row per parameter, asking the controller for each parameter's current
 * normalised value and its display text. Text fields pass through FieldText or ToUtf8, and flag
 * words through a name table or as hexadecimal. Both functions write straight to the given stream.
 */
#include "vst3_report.h"

#include <cinttypes>

#include "vst3_text.h"

namespace vsthost {
namespace {

struct FlagName {
    std::int32_t bit;
    const char* name;
};

// Parameter flags with a short name each; bits missing from this table are left out of the text.
constexpr FlagName kParameterFlags[] = {
    {vst3::kCanAutomate, "automate"}, {vst3::kIsReadOnly, "read-only"},
    {vst3::kIsWrapAround, "wrap"},    {vst3::kIsList, "list"},
    {vst3::kIsHidden, "hidden"},      {vst3::kIsProgramChange, "program-change"},
    {vst3::kIsBypass, "bypass"},
};

std::string FlagText(std::int32_t flags) {
    std::string names;
    for (const auto& f : kParameterFlags) {
        if (!(flags & f.bit)) continue;
        // Names are joined with single spaces in table order: kCanAutomate together with kIsBypass
        // gives "automate bypass".
        names += (names.empty() ? "" : " ") + std::string(f.name);
    }
    // "-" keeps the flags column from being empty for a parameter with no named flag.
    return names.empty() ? "-" : names;
}

std::string BusText(const char* direction, const std::vector<vst3::BusInfo>& buses) {
    std::string s;
    for (const auto& b : buses) {
        // One entry per bus, such as in "Stereo" 2 for a non-aux bus that is active by default. "
        // aux" and " (inactive by default)" are appended as they apply.
        s += std::string(s.empty() ? "" : ", ") + direction + " \"" + vst3host::ToUtf8(b.name) +
             "\" " + std::to_string(b.channelCount) + (b.busType == vst3::kAux ? " aux" : "") +
             ((b.flags & vst3::kDefaultActive) ? "" : " (inactive by default)");
    }
    // Without buses the text reads "in none" or "out none".
    return s.empty() ? std::string(direction) + " none" : s;
}

// The total channel count over all buses, for the channels line.
int Sum(const std::vector<int>& channels) {
    int n = 0;
    for (const int c : channels) n += c;
    return n;
}

}  // namespace

std::string Vst3Display(vst3::IEditController& controller, vst3::ParamID id, double normalised) {
    vst3::String128 text{};
    // Any answer but kResultOk gives "", which leaves that row's display column empty.
    if (controller.getParamStringByValue(id, normalised, text) != vst3::kResultOk) return {};
    return vst3host::ToUtf8(text);
}

void PrintVst3Identity(std::FILE* out, const std::string& path, const vst3host::Module& module,
                       const vst3host::ClassEntry& cls, const vst3host::Instance& instance,
                       const vst3host::Buses& buses, std::size_t parameters) {
    using vst3host::FieldText;
    // Called before anything is written, so a factory that fails here throws Error with no partial
    // output.
    const vst3::PFactoryInfo factory = module.factoryInfo();
    // The class name prefers PClassInfo2's name when there is one; category, ID and cardinality
    // always come from PClassInfo.
    const bool two = cls.info2.has_value();
    std::fprintf(out, "plug-in:         %s (VST3, binary %s, entry %s)\n", path.c_str(),
                 module.binaryPath().c_str(), *module.entryName() ? module.entryName() : "none");
    std::fprintf(out, "factory vendor:  %s\n", FieldText(factory.vendor).c_str());
    std::fprintf(out, "factory url:     %s\n", FieldText(factory.url).c_str());
    std::fprintf(out, "factory email:   %s\n", FieldText(factory.email).c_str());
    // Eight uppercase hex digits, for example 0x00000010; the cast to unsigned matches the format.
    std::fprintf(out, "factory flags:   0x%08" PRIX32 "\n",
                 static_cast<std::uint32_t>(factory.flags));
    std::fprintf(out, "class name:      %s\n",
                 (two ? FieldText(cls.info2->name) : FieldText(cls.info.name)).c_str());
    std::fprintf(out, "category:        %s\n", FieldText(cls.info.category).c_str());
    std::fprintf(out, "class ID:        %s\n", vst3host::UidText(cls.info.cid).c_str());
    std::fprintf(out, "cardinality:     0x%08" PRIX32 "\n",
                 static_cast<std::uint32_t>(cls.info.cardinality));
    if (two) {
        std::fprintf(out, "subcategories:   %s\n", FieldText(cls.info2->subCategories).c_str());
        std::fprintf(out, "vendor:          %s\n", FieldText(cls.info2->vendor).c_str());
        std::fprintf(out, "version:         %s\n", FieldText(cls.info2->version).c_str());
        std::fprintf(out, "SDK version:     %s\n", FieldText(cls.info2->sdkVersion).c_str());
        std::fprintf(out, "class flags:     0x%08" PRIX32 "\n", cls.info2->classFlags);
    } else {
        std::fprintf(out, "class info 2:    (the factory answers no IPluginFactory2)\n");
    }
    std::fprintf(out, "controller:      %s\n",
                 instance.singleObject() ? "the component itself (one object)"
                                         : "a separate class (getControllerClassId)");
    std::fprintf(out, "channels:        %d in, %d out\n", Sum(buses.inputChannels()),
                 Sum(buses.outputChannels()));
    std::fprintf(out, "audio buses:     %s; %s\n", BusText("in", buses.audioIn).c_str(),
                 BusText("out", buses.audioOut).c_str());
    std::fprintf(out, "event buses:     %d in, %d out\n", static_cast<int>(buses.eventIn.size()),
                 static_cast<int>(buses.eventOut.size()));
    std::fprintf(out, "parameters:      %d\n", static_cast<int>(parameters));
}

void PrintVst3Parameters(std::FILE* out, vst3::IEditController& controller,
                         const std::vector<vst3::ParameterInfo>& parameters) {
    std::fprintf(out, "\nparameters (%d):\n", static_cast<int>(parameters.size()));
    // A plug-in without parameters gets only the heading line.
    if (parameters.empty()) return;
    std::fprintf(out, "  %5s  %10s  %-20s  %-12s  %-8s  %-10s  %5s  %s\n", "index", "id", "title",
                 "display", "units", "normalised", "steps", "flags");
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const vst3::ParameterInfo& p = parameters[i];
        // Read from the controller, so values set with setParamNormalized before printing appear
        // here.
        const double value = controller.getParamNormalized(p.id);
        // Columns: list index, ID, title, display text of the current value, units, the value with
        // six decimals, step count and flag names.
        std::fprintf(out, "  %5d  %10" PRIu32 "  %-20s  %-12s  %-8s  %-10.6f  %5" PRId32 "  %s\n",
                     static_cast<int>(i), p.id, vst3host::ToUtf8(p.title).c_str(),
                     Vst3Display(controller, p.id, value).c_str(),
                     vst3host::ToUtf8(p.units).c_str(), value, p.stepCount,
                     FlagText(p.flags).c_str());
    }
}

}  // namespace vsthost
