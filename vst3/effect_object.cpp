// The object's making, its interfaces and references, and its life between
// initialize and terminate.
#include <new>
#include <thread>

#include "core/cftypes.h"
#include "vst3/effect.h"

namespace vst3 {
namespace {

// The effect's host: it answers the version query and nothing else; the
// effect's requests (such as its wish for MIDI events on resume) are
// answered "no" and have no effect. [any host thread]
VstIntPtr VSTCALLBACK InnerHost(AEffect* /*effect*/, VstInt32 opcode, VstInt32 /*index*/,
                                VstIntPtr /*value*/, void* /*ptr*/, float /*opt*/) noexcept {
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

}  // namespace

Vst3Effect* Vst3Effect::Create() noexcept {
    std::unique_ptr<AudioEffect> made(createEffectInstance(InnerHost));
    auto* framework = dynamic_cast<VtAuBase*>(made.get());
    if (!framework) return nullptr;
    return new (std::nothrow) Vst3Effect(std::move(made), *framework);
}

Vst3Effect::Vst3Effect(std::unique_ptr<AudioEffect> made, VtAuBase& framework) noexcept
    : owner(std::move(made)), effect(framework) {
    // Which parameters have value names: asked once, here, since the answer
    // allocates.
    for (VstInt32 i = 0; i < kNumParams; ++i) {
        const ParamInfo& row = effect.Parameters()[static_cast<std::size_t>(i)];
        if (row.unit != kAudioUnitParameterUnit_Indexed) continue;
        try {
            CFArray* names = nullptr;
            if (effect.GetParameterValueStrings(kAudioUnitScope_Global,
                                                static_cast<AudioUnitParameterID>(i),
                                                &names) == noErr &&
                names) {
                listParameters |= 1u << i;
                CFRelease(names);
            }
        } catch (...) {
            // No names to show: a plain stepped parameter.
        }
    }
    knownLatency.store(getLatencySamples(), std::memory_order_relaxed);
}

Vst3Effect::~Vst3Effect() {
    SwapHandler(nullptr);
    if (active.load(std::memory_order_relaxed)) owner->suspend();
    owner->close();
}

tresult Vst3Effect::queryInterface(const char* iid16, void** obj) noexcept {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!iid16) return kInvalidArgument;
    void* answer = nullptr;
    if (SameUid(iid16, FUnknown::iid) || SameUid(iid16, IPluginBase::iid) ||
        SameUid(iid16, IComponent::iid)) {
        // The component's base is the canonical FUnknown and IPluginBase.
        answer = static_cast<IComponent*>(this);
    } else if (SameUid(iid16, IAudioProcessor::iid)) {
        answer = static_cast<IAudioProcessor*>(this);
    } else if (SameUid(iid16, IEditController::iid)) {
        answer = static_cast<IEditController*>(this);
    } else if (SameUid(iid16, IProcessContextRequirements::iid)) {
        answer = static_cast<IProcessContextRequirements*>(this);
    } else {
        return kNoInterface;
    }
    addRef();
    *obj = answer;
    return kResultOk;
}

std::uint32_t Vst3Effect::addRef() noexcept {
    return references.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint32_t Vst3Effect::release() noexcept {
    std::uint32_t count = references.load(std::memory_order_relaxed);
    do {
        if (count == 0) return 0;  // saturated: never below zero, never destroyed twice
    } while (!references.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                               std::memory_order_relaxed));
    if (count == 1) delete this;
    return count - 1;
}

tresult Vst3Effect::initialize(FUnknown* /*context*/) noexcept { return kResultOk; }

tresult Vst3Effect::terminate() noexcept {
    SwapHandler(nullptr);
    return kResultOk;
}

void Vst3Effect::SwapHandler(IComponentHandler* next) noexcept {
    if (next) next->addRef();
    IComponentHandler* old = handler.exchange(next, std::memory_order_seq_cst);
    if (!old) return;
    while (handlerUsers.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    old->release();
}

}  // namespace vst3
