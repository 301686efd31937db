// The FUnknown part of the objects this host hands to a plug-in. They live
// as long as the host says, not by their reference count: addRef and
// release only count, so a test can see whether the plug-in gives back
// every reference it took.
#pragma once

#include <atomic>

#include "vst3/abi/base.h"

namespace vst3host {

// Answers FUnknown and Interface, both with the one Interface pointer.
template <class Interface>
class HostObject : public Interface {
public:
    // [any host thread] Null obj: kInvalidArgument.
    vst3::tresult VST3_CALL queryInterface(const char* iid16, void** obj) override {
        if (!obj) return vst3::kInvalidArgument;
        if (vst3::SameUid(iid16, vst3::FUnknown::iid) || vst3::SameUid(iid16, Interface::iid)) {
            *obj = static_cast<Interface*>(this);
            addRef();
            return vst3::kResultOk;
        }
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    // [any host thread] The count answered is 1 + the references held.
    std::uint32_t VST3_CALL addRef() override {
        return static_cast<std::uint32_t>(references_.fetch_add(1) + 2);
    }
    std::uint32_t VST3_CALL release() override {
        return static_cast<std::uint32_t>(references_.fetch_sub(1));
    }

    // References the plug-in took and has not given back (negative: it
    // released more than it took). [any host thread]
    int references() const { return references_.load(); }

protected:
    HostObject() = default;
    ~HostObject() = default;
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;

private:
    std::atomic<int> references_{0};
};

}  // namespace vst3host
