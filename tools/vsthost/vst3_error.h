// What the VST3 host kit throws when a plug-in cannot be loaded or driven:
// the message says what was asked and what the plug-in answered.
#pragma once

#include <stdexcept>
#include <string>

namespace vst3host {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vst3host
