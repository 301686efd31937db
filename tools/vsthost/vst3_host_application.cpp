/*
 * Gives the plug-in the host's name as UTF-16 and refuses to make objects.
 */
#include "vst3_host_application.h"

#include <algorithm>

#include "vst3_text.h"

namespace vst3host {

HostApplication::HostApplication(std::string name) : name_(ToUtf16(name)) {}

vst3::tresult HostApplication::getName(vst3::char16* name) {
    if (!name) return vst3::kInvalidArgument;
    // At most 127 units are copied, so the NUL still fits a 128-unit buffer: a 200-unit name is
    // cut to 127.
    const std::size_t n = std::min<std::size_t>(name_.size(), 127);
    std::copy_n(name_.begin(), n, name);
    name[n] = 0;
    return vst3::kResultOk;
}

vst3::tresult HostApplication::createInstance(const char*, const char*, void** obj) {
    if (obj) *obj = nullptr;
    return vst3::kResultFalse;
}

}  // namespace vst3host
