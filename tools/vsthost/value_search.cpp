#include "value_search.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace vsthost {
namespace {

// Bisection stops when the interval is this narrow: finer than a float's
// step anywhere above 1e-3, and 32 trials at most.
constexpr double kResolution = 1.0 / 4294967296.0;
// Grid for texts that are not numbers: lists of up to this many entries.
constexpr int kGrid = 1024;
// Stepped parameters with more values than this are searched as continuous.
constexpr int kMaxSteps = 1 << 16;
// Texts quoted in a refusal.
constexpr std::size_t kQuoted = 8;

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::optional<double> NumberIn(const std::string& text) {
    const std::string t = Trim(text);
    if (t.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    return v;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The last point of [lo, hi] where holds is false, given holds(lo) is false
// and holds(hi) true, and that it turns true once only.
template <class Pred>
std::pair<double, double> Bisect(double lo, double hi, const Pred& holds) {
    while (hi - lo > kResolution) {
        const double mid = lo + (hi - lo) / 2.0;
        if (mid <= lo || mid >= hi) break;
        (holds(mid) ? hi : lo) = mid;
    }
    return {lo, hi};
}

// Of the run [a, b] of values that show the text, the one to take.
double Choose(double a, double b) {
    if (a <= 0.0) return 0.0;
    if (b >= 1.0) return 1.0;
    return a + (b - a) / 2.0;
}

ValueSearch NumberByBisection(const DisplayAt& display, double wanted, double low, double high) {
    const bool rising = high >= low;
    // Both predicates turn true once as the value rises, for a display that
    // rises (or falls) with it; a text that is not a number counts as past.
    const auto reached = [&](double v) {
        const auto n = NumberIn(display(v));
        return !n || (rising ? *n >= wanted : *n <= wanted);
    };
    const auto passed = [&](double v) {
        const auto n = NumberIn(display(v));
        return !n || (rising ? *n > wanted : *n < wanted);
    };
    const auto shows = [&](double v) {
        const auto n = NumberIn(display(v));
        return n && *n == wanted;
    };
    // Where the display reaches the wanted number, and the value before.
    const auto [before, a] = reached(0.0) ? std::pair(0.0, 0.0) : Bisect(0.0, 1.0, reached);
    if (!shows(a)) {
        if (a <= 0.0) return {std::nullopt, "it shows " + display(0.0) + " at the least"};
        return {std::nullopt,
                "it shows " + display(before) + " and " + display(a) + ", nothing in between"};
    }
    const double b = passed(1.0) ? Bisect(a, 1.0, passed).first : 1.0;
    // A parameter whose normalised value is its plain value gets exactly
    // the number asked for, not a neighbour within the display's rounding.
    double v = wanted >= a && wanted <= b ? wanted : Choose(a, b);
    if (!shows(v)) v = a;  // a display that is not monotonic after all
    return {v, {}};
}

std::string Quote(const std::vector<std::string>& texts) {
    std::string s;
    for (std::size_t i = 0; i < texts.size() && i < kQuoted; ++i)
        s += (i ? ", \"" : "\"") + texts[i] + "\"";
    if (texts.size() > kQuoted) s += ", ...";
    return s;
}

}  // namespace

bool SameDisplayText(const std::string& shown, const std::string& wanted) {
    const auto a = NumberIn(shown), b = NumberIn(wanted);
    if (a && b) return *a == *b;
    const std::string x = Trim(shown), y = Trim(wanted);
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (Lower(x[i]) != Lower(y[i])) return false;
    return true;
}

ValueSearch FindValueShowing(const DisplayAt& display, const std::string& text, int steps) {
    const bool stepped = steps > 0 && steps <= kMaxSteps;
    if (!stepped) {
        const auto wanted = NumberIn(text);
        const std::string first = display(0.0), last = display(1.0);
        const auto low = NumberIn(first), high = NumberIn(last);
        if (!wanted && low && high)
            return {std::nullopt, "it shows numbers, " + first + " to " + last};
        if (wanted && low && high) {
            if (*wanted < std::min(*low, *high) || *wanted > std::max(*low, *high))
                return {std::nullopt, "it shows " + first + " to " + last};
            return NumberByBisection(display, *wanted, *low, *high);
        }
    }

    // A grid of values, the parameter's own steps when it has them.
    const int points = stepped ? steps : kGrid;
    const auto at = [points](int i) { return static_cast<double>(i) / points; };
    int firstMatch = -1, lastMatch = -1;
    std::vector<std::string> seen;
    for (int i = 0; i <= points; ++i) {
        const std::string shown = display(at(i));
        if (SameDisplayText(shown, text)) {
            if (firstMatch < 0) firstMatch = i;
            lastMatch = i;
        } else if (firstMatch >= 0) {
            break;  // the first run that matches is taken
        }
        if (seen.empty() || seen.back() != shown) seen.push_back(shown);
    }
    if (firstMatch < 0) return {std::nullopt, "it shows " + Quote(seen)};
    if (stepped) {
        const int chosen = firstMatch == 0       ? 0
                           : lastMatch == points ? points
                                                 : firstMatch + (lastMatch - firstMatch) / 2;
        return {at(chosen), {}};
    }

    const auto matches = [&](double v) { return SameDisplayText(display(v), text); };
    const double a =
        firstMatch == 0 ? 0.0 : Bisect(at(firstMatch - 1), at(firstMatch), [&](double v) {
                                    return matches(v);
                                }).second;
    const double b =
        lastMatch == points
            ? 1.0
            : Bisect(at(lastMatch), at(lastMatch + 1), [&](double v) { return !matches(v); }).first;
    const double v = Choose(a, b);
    return {matches(v) ? v : at(firstMatch), {}};
}

}  // namespace vsthost
