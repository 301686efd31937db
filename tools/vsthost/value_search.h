// The normalised value at which a plug-in shows a given text, for a
// plug-in that does not convert texts to values itself. Only the plug-in's
// own display is asked: the text it shows at a trial value.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vsthost {

// The text the plug-in shows for the parameter at a normalised value
// (0..1). For a format without a pure conversion the call sets the
// parameter to that value first. [main thread]
using DisplayAt = std::function<std::string(double normalised)>;

struct ValueSearch {
    std::optional<double> value;  // the value found, when one shows the text
    std::string why;              // when none does: what the parameter shows instead
};

// A shown text matches a wanted one when both are numbers of the same value
// (1229 = 1229.0, 0.25 = 0.250; spaces around them ignored), or else when
// they are the same text, letter case aside.
bool SameDisplayText(const std::string& shown, const std::string& wanted);

// Looks for a value whose display matches text. steps > 0: the parameter
// has exactly the values i/steps, and each is tried (up to a limit). Else a
// number is looked for by bisection, supposing the shown number rises or
// falls with the value, and any other text on a grid of values refined at
// the edges of the first run that matches. Of the values that show the
// text: the number itself when it is one of them (a parameter whose
// normalised value is its plain value), else 0 or 1 when either is one,
// else the middle of the run, so that a rounded display gets the value it
// rounds from.
ValueSearch FindValueShowing(const DisplayAt& display, const std::string& text, int steps);

}  // namespace vsthost
