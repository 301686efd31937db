// The edit controller: the effect's parameters as a host lists, shows and
// sets them, and the controller's (empty) state.
#include <cmath>
#include <cstring>

#include "vst3/effect.h"
#include "vst3/text.h"

namespace vst3 {
namespace {

bool ValidId(ParamID id) noexcept { return id < static_cast<ParamID>(kNumParams); }

// Whole steps of a stepped parameter: an Indexed row's range, a Boolean's
// one; 0 (continuous) for the rest.
std::int32_t StepCount(const ParamInfo& row) noexcept {
    if (row.unit == kAudioUnitParameterUnit_Indexed)
        return static_cast<std::int32_t>(std::lround(row.maxValue - row.minValue));
    return row.unit == kAudioUnitParameterUnit_Boolean ? 1 : 0;
}

// Room for the effect's display text (24 bytes) and more.
constexpr std::size_t kTextBytes = 32;

}  // namespace

tresult Vst3Effect::setComponentState(IBStream* state) noexcept {
    if (!state) return kInvalidArgument;
    StateValues values{};
    return ReadState(state, &values) ? kResultOk : kResultFalse;
}

tresult Vst3Effect::setControllerState(IBStream* state) noexcept {
    return state ? kResultOk : kInvalidArgument;
}

tresult Vst3Effect::getControllerState(IBStream* state) noexcept {
    return state ? kResultOk : kInvalidArgument;
}

std::int32_t Vst3Effect::getParameterCount() noexcept { return kNumParams; }

ParamValue Vst3Effect::HeldNormalized(std::int32_t index) noexcept {
    const double value = effect.NormalizeParameter(index, effect.ParameterValue(index));
    if (!(value > 0.0)) return 0.0;  // NaN too
    return value < 1.0 ? value : 1.0;
}

tresult Vst3Effect::getParameterInfo(std::int32_t index, ParameterInfo* info) noexcept {
    if (!info || index < 0 || index >= kNumParams) return kInvalidArgument;
    const ParamInfo& row = effect.Parameters()[static_cast<std::size_t>(index)];
    std::memset(info, 0, sizeof *info);
    info->id = static_cast<ParamID>(index);
    CopyText16(info->title, row.name);
    CopyText16(info->shortTitle, row.name);
    CopyText16(info->units, ParameterUnitLabel(row.unit));
    info->stepCount = StepCount(row);
    // The value the effect holds: for a new instance, the remembered value
    // it starts from. A host may take a new instance's first shown value
    // from here without asking getParamNormalized (Ardour 7.3 does), and
    // then shows what the effect runs, as it does for the 2.4 build.
    info->defaultNormalizedValue = HeldNormalized(index);
    info->unitId = kRootUnitId;
    info->flags = kCanAutomate | ((listParameters >> index) & 1u ? kIsList : 0);
    return kResultOk;
}

tresult Vst3Effect::getParamStringByValue(ParamID id, ParamValue normalized,
                                          char16* text) noexcept {
    if (!text || !ValidId(id) || !std::isfinite(normalized)) return kInvalidArgument;
    const auto index = static_cast<VstInt32>(id);
    const auto plain =
        static_cast<float>(effect.DenormalizeParameter(index, static_cast<float>(normalized)));
    char ascii[kTextBytes] = {};
    effect.GetParameterDisplayOf(index, plain, ascii);
    CopyText16(text, ascii);
    return kResultOk;
}

tresult Vst3Effect::getParamValueByString(ParamID id, char16* text,
                                          ParamValue* normalized) noexcept {
    if (!text || !normalized || !ValidId(id)) return kInvalidArgument;
    char ascii[128];
    float plain = 0.0f;
    if (!AsciiFromText16(text, ascii, sizeof ascii) ||
        !effect.ParameterFromText(static_cast<VstInt32>(id), ascii, &plain))
        return kResultFalse;
    *normalized = effect.NormalizeParameter(static_cast<VstInt32>(id), plain);
    return kResultOk;
}

ParamValue Vst3Effect::normalizedParamToPlain(ParamID id, ParamValue normalized) noexcept {
    if (!ValidId(id)) return 0.0;
    return effect.DenormalizeParameter(static_cast<VstInt32>(id), static_cast<float>(normalized));
}

ParamValue Vst3Effect::plainParamToNormalized(ParamID id, ParamValue plain) noexcept {
    if (!ValidId(id)) return 0.0;
    return effect.NormalizeParameter(static_cast<VstInt32>(id), static_cast<float>(plain));
}

ParamValue Vst3Effect::getParamNormalized(ParamID id) noexcept {
    if (!ValidId(id)) return 0.0;
    return HeldNormalized(static_cast<VstInt32>(id));
}

tresult Vst3Effect::setParamNormalized(ParamID id, ParamValue normalized) noexcept {
    if (!ValidId(id) || !(normalized >= 0.0 && normalized <= 1.0)) return kInvalidArgument;
    ApplyUserValue(static_cast<std::int32_t>(id), normalized);
    // A changed latency is announced at the end of the next process, never
    // from here: a host may hold its processing lock around this call.
    return kResultOk;
}

void Vst3Effect::ApplyUserValue(std::int32_t index, ParamValue normalized) noexcept {
    const auto value = static_cast<float>(normalized);
    // Hosts send values back that a restore has just set: those change
    // nothing, and must not be remembered as the user's.
    if (static_cast<float>(effect.DenormalizeParameter(index, value)) ==
        effect.ParameterValue(index))
        return;
    owner->setParameter(index, value);
}

tresult Vst3Effect::setComponentHandler(IComponentHandler* next) noexcept {
    SwapHandler(next);
    return kResultOk;
}

IPlugView* Vst3Effect::createView(const char* /*name*/) noexcept { return nullptr; }

}  // namespace vst3
