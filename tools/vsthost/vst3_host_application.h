// The host application object a plug-in receives as the context of
// initialize: the host's name, and no objects made for the plug-in.
#pragma once

#include <string>

#include "vst3/abi/host.h"
#include "vst3_host_object.h"

namespace vst3host {

class HostApplication final : public HostObject<vst3::IHostApplication> {
public:
    explicit HostApplication(std::string name = "Tardimark Host");

    // [setup thread] name: 128 units, filled NUL-terminated (cut to 127).
    vst3::tresult VST3_CALL getName(vst3::char16* name) override;
    // [setup thread] This host makes no messages: null and kResultFalse.
    vst3::tresult VST3_CALL createInstance(const char* cid16, const char* iid16,
                                           void** obj) override;

private:
    std::u16string name_;
};

}  // namespace vst3host
