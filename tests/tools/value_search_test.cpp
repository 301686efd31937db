// The host's search for the value at which a plug-in shows a text, against
// displays of the kinds plug-ins have: whole numbers from a scaled value,
// rounded decimals, lists, falling numbers, exact steps.
#include "tools/vsthost/value_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace vsthost {
namespace {

std::string Number(const char* format, double v) {
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Samples as the product shows them: round(n × 4096).
std::string Samples(double n) { return Number("%.0f", std::round(n * 4096.0)); }
// Seconds: the normalised value itself, three decimals, from the float a
// plug-in of the 2.4 format keeps (so that the edges lie on float steps).
std::string Seconds(double n) { return Number("%.3f", static_cast<float>(n)); }
std::string Mode(double n) { return n >= 0.5 ? "Seconds" : "Samples"; }
std::string ThreeWay(double n) {
    const char* names[] = {"Low", "Mid", "High"};
    return names[std::min(2, static_cast<int>(n * 3.0))];
}
std::string Falling(double n) { return Number("%.0f", (1.0 - n) * 100.0); }

TEST(ValueSearch, FindsTheValueThatShowsTheText) {
    struct Case {
        const char* name;
        DisplayAt display;
        int steps;
        const char* text;
        std::optional<double> exactly;  // the value expected, when it is one
        const char* why;                // when nothing shows the text
    };
    const Case cases[] = {
        {"whole samples: the middle of the rounding", Samples, 0, "1229", 1229.0 / 4096.0, ""},
        {"whole samples, written with a fraction", Samples, 0, "1229.000", 1229.0 / 4096.0, ""},
        {"the largest number is 1", Samples, 0, "4096", 1.0, ""},
        {"the least number is 0", Samples, 0, "0", 0.0, ""},
        {"exact steps", Samples, 4096, "1229", 1229.0 / 4096.0, ""},
        {"seconds get the number itself", Seconds, 0, "0.1", 0.1, ""},
        {"seconds, shorter than shown", Seconds, 0, "0.25", 0.25, ""},
        {"falling numbers", Falling, 0, "25", std::nullopt, ""},
        {"list entry, letter case aside", Mode, 0, "seconds", 1.0, ""},
        {"first list entry", Mode, 1, "Samples", 0.0, ""},
        {"middle list entry", ThreeWay, 0, "Mid", std::nullopt, ""},
        {"between two shown numbers", Seconds, 0, "0.2505", std::nullopt,
         "it shows 0.250 and 0.251, nothing in between"},
        {"beyond the range", Samples, 0, "5000", std::nullopt, "it shows 0 to 4096"},
        {"a word for a number", Samples, 0, "half", std::nullopt, "it shows numbers, 0 to 4096"},
        {"no such entry", Mode, 0, "Minutes", std::nullopt, "it shows \"Samples\", \"Seconds\""},
        {"no such step", ThreeWay, 2, "Top", std::nullopt, "it shows \"Low\", \"Mid\", \"High\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ValueSearch found = FindValueShowing(c.display, c.text, c.steps);
        if (*c.why) {
            EXPECT_FALSE(found.value.has_value());
            EXPECT_EQ(found.why, c.why);
            continue;
        }
        ASSERT_TRUE(found.value.has_value()) << found.why;
        EXPECT_TRUE(SameDisplayText(c.display(*found.value), c.text)) << *found.value;
        if (c.exactly) {
            EXPECT_NEAR(*found.value, *c.exactly, 1e-9);
        }
    }
}

TEST(ValueSearch, ComparesNumbersAsNumbersAndWordsAsWords) {
    struct Case {
        const char* shown;
        const char* wanted;
        bool same;
    };
    const Case cases[] = {
        {"1229", "1229.0", true}, {"0.250", "0.25", true},
        {" 12 ", "12", true},     {"Seconds", "seconds", true},
        {"12 ms", "12", false},   {"Samples", "Sample", false},
        {"-0", "0", true},        {"0.25", "0.250001", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameDisplayText(c.shown, c.wanted), c.same) << c.shown << " / " << c.wanted;
}

}  // namespace
}  // namespace vsthost
