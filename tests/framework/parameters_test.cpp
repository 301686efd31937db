// Parameter conversions and texts: normalised ↔ plain per unit, and the
// display's fallback order from value strings to property text to number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

#include "framework_test_effect.h"
#include "testhost/case_name.h"

namespace fwtest {
namespace {

// One row of the conversion table: a unit code and range, a normalised input, and the plain value
// expected.
struct ConversionCase {
    const char* name;
    std::int32_t unit;
    float min, max;
    float normalized;
    double plain;
};
// gtest prints the case's name in failure messages instead of its raw bytes.
inline std::ostream& operator<<(std::ostream& os, const ConversionCase& c) { return os << c.name; }

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

// Worked rows. For Hertz, 20 · (20000/20)^0.5 = 632.455…, which is exponential. Indexed rounds to
// the nearest whole number, with halves going up. 0.00012 · 4096 = 0.49 gives 0, while 0.000123 ·
// 4096 = 0.504 gives 1. -5 + 0.25 · 10 = -2.5 gives -2, and 0.75 gives 2.5, which becomes 3. Beats
// rounds 2.5 to 3. Boolean keeps 0.3 as it is. Inputs outside 0..1 are not clamped: 1.5 · 4096 =
// 6144.
TEST_P(Conversion, DenormalizesWithoutClamping) {
    const ConversionCase& c = GetParam();
    const ParamInfo row{"p", c.unit, c.min, c.max, 0.0f};
    // The tolerance scales with the expected value: 1e-9 at 0, and about 6.3e-7 at 632.45.
    EXPECT_NEAR(PlainFromNormalized(row, c.normalized), c.plain, 1e-9 * (1.0 + std::fabs(c.plain)));
}

// Units without their own treatment, and codes outside 0..24, are linear.
INSTANTIATE_TEST_SUITE_P(
    Units, Conversion,
    ::testing::Values(ConversionCase{"IndexedHalf", 1, 0, 4096, 0.5f, 2048},
                      ConversionCase{"IndexedRoundsDown", 1, 0, 4096, 0.00012f, 0},
                      ConversionCase{"IndexedRoundsUp", 1, 0, 4096, 0.000123f, 1},
                      ConversionCase{"IndexedModeBelowHalf", 1, 0, 1, 0.49f, 0},
                      ConversionCase{"IndexedModeHalfGoesUp", 1, 0, 1, 0.5f, 1},
                      ConversionCase{"IndexedNegativeHalfGoesUp", 1, -5, 5, 0.25f, -2},
                      ConversionCase{"IndexedPositiveHalfGoesUp", 1, -5, 5, 0.75f, 3},
                      ConversionCase{"BeatsRounds", 23, 0, 10, 0.25f, 3},
                      ConversionCase{"BooleanNotRounded", 2, 0, 1, 0.3f, static_cast<double>(0.3f)},
                      ConversionCase{"Seconds", 4, 0, 1, 0.25f, 0.25},
                      ConversionCase{"HertzExponential", 8, 20, 20000, 0.5f, 632.45553203367586},
                      ConversionCase{"LinearAboveOne", 0, 0, 1, 2.0f, 2.0},
                      ConversionCase{"LinearBelowZero", 3, 0, 100, -0.5f, -50.0},
                      ConversionCase{"IndexedAboveOne", 1, 0, 4096, 1.5f, 6144},
                      ConversionCase{"UnknownCodeIsLinear", 99, 10, 20, 0.5f, 15},
                      ConversionCase{"NegativeCodeIsLinear", -1, 10, 20, 0.5f, 15}),
    testhost::CaseName<ConversionCase>);

TEST(Normalize, InvertsTheConversions) {
    const ParamInfo indexed{"p", 1, 0, 4096, 0};
    // 1000/4096 is exact in binary, so the test compares with EXPECT_EQ, and the round trip
    // through a float gives back exactly 1000.
    EXPECT_EQ(NormalizedFromPlain(indexed, 1000.0f), 0.244140625);
    EXPECT_EQ(
        PlainFromNormalized(indexed, static_cast<float>(NormalizedFromPlain(indexed, 1000.0f))),
        1000.0);
    const ParamInfo hertz{"p", 8, 20, 20000, 0};
    const auto plain = static_cast<float>(PlainFromNormalized(hertz, 0.5f));
    // The plain value is rounded to a float first, so the inverse is only asked to come within
    // 1e-7 of 0.5.
    EXPECT_NEAR(NormalizedFromPlain(hertz, plain), 0.5, 1e-7);
    const ParamInfo linear{"p", 0, 0, 1, 0};
    EXPECT_EQ(NormalizedFromPlain(linear, 3.0f), 3.0);  // not clamped
}

// With a zero-width range, every plain value is expected to normalise to the minimum, 7, instead
// of dividing by zero.
TEST(Normalize, EqualMinAndMaxAnswersMin) {
    const ParamInfo flat{"p", 0, 7, 7, 7};
    for (float v : {-1.0f, 0.0f, 7.0f, 1e6f}) EXPECT_EQ(NormalizedFromPlain(flat, v), 7.0);
}

// Three rows like the product's parameters: samples as Indexed 0..4096, seconds as unit 4 over
// 0..1, and the mode as Indexed 0..1.
constexpr std::array<ParamInfo, kNumParams> kTable = {{
    {"Samples", 1, 0, 4096, 0},
    {"Seconds", 4, 0, 1, 0},
    {"Samples Or Seconds", 1, 0, 1, 0},
}};

// Only the first parameter varies between tests; the other two are generic 0..1 rows.
std::array<ParamInfo, kNumParams> TableWith(std::int32_t unit, float min = 0, float max = 1) {
    return {{{"First", unit, min, max, 0}, {"Second", 0, 0, 1, 0}, {"Third", 0, 0, 1, 0}}};
}

// Display of parameter 0 holding plain value v, the hooks as given.
std::string Display(FrameworkEffect& fx, float v) {
    // Stores the plain value directly, with no normalisation in between.
    fx.CurrentProgram().SetValue(0, v);
    char text[64];
    // Filled with 'x' so that bytes the display leaves unwritten stay visible.
    std::memset(text, 'x', sizeof(text));
    fx.getParameterDisplay(0, text);
    EXPECT_NE(std::memchr(text, 0, 25), nullptr) << "display not terminated within 24 bytes";
    return text;
}

struct DisplayCase {
    const char* name;
    std::int32_t unit;
    float plain;
    Hook valueStrings;
    Hook property;
    // Expected text. Generic decimals follow the magnitude: 0.25 and -3.25 get three, 12.5 gets
    // two, 632.4555 gets one and 1500 gets none. 9.9996 picks three decimals before rounding, so
    // it shows "10.000". Values beyond what 23 digits (or a sign and 22) can hold show "Huge!" or
    // "-Huge!".
    const char* text;
};
inline std::ostream& operator<<(std::ostream& os, const DisplayCase& c) { return os << c.name; }

class DisplayText : public ::testing::TestWithParam<DisplayCase> {};

// Indexed tries the value strings first, using the truncated element (1.9 gives element 1). If the
// element lies outside the array, the text is too long, or the allocation fails, it falls back to
// the property text, then to an integer cut to 7 characters. Boolean shows Off for 0 and On for
// anything else.
TEST_P(DisplayText, FollowsTheFallbackOrder) {
    const DisplayCase& c = GetParam();
    // The wide range lets every plain value in the cases be stored as given.
    const auto table = TableWith(c.unit, -10000, 10000);
    FrameworkEffect fx(table);
    fx.valueStrings = c.valueStrings;
    fx.property = c.property;
    EXPECT_EQ(Display(fx, c.plain), c.text);

    // The same text for the value handed in, whatever the parameter holds,
    // which stays as it was.
    fx.CurrentProgram().SetValue(0, 3.0f);
    char text[64];
    std::memset(text, 'x', sizeof(text));
    fx.GetParameterDisplayOf(0, c.plain, text);
    EXPECT_EQ(std::string(text), c.text);
    EXPECT_EQ(fx.CurrentProgram().GetValue(0), 3.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Units, DisplayText,
    ::testing::Values(
        DisplayCase{"IndexedValueString0", 1, 0, Hook::Answer, Hook::Answer, "Samples"},
        DisplayCase{"IndexedValueString1", 1, 1, Hook::Answer, Hook::Refuse, "Seconds"},
        DisplayCase{"IndexedTruncatesToElement", 1, 1.9f, Hook::Answer, Hook::Refuse, "Seconds"},
        DisplayCase{"IndexedPropertyWhenStringsRefused", 1, 0, Hook::Refuse, Hook::Answer, "prop"},
        DisplayCase{"IndexedIntegerWhenBothRefuse", 1, 2048, Hook::Refuse, Hook::Refuse, "2048"},
        DisplayCase{"IndexedElementBeyondArray", 1, 2, Hook::Answer, Hook::Refuse, "2"},
        DisplayCase{"IndexedNegativeElement", 1, -1, Hook::Answer, Hook::Refuse, "-1"},
        DisplayCase{"IndexedLongValueString", 1, 0, Hook::LongString, Hook::Refuse, "0"},
        DisplayCase{"IndexedLongValueStringThenProperty", 1, 0, Hook::LongString, Hook::Answer,
                    "prop"},
        DisplayCase{"IndexedStringsOutOfMemory", 1, 1, Hook::OutOfMemory, Hook::Refuse, "1"},
        DisplayCase{"IndexedIntegerCutTo7Characters", 1, -9999999.0f, Hook::Refuse, Hook::Refuse,
                    "-999999"},
        DisplayCase{"BooleanOff", 2, 0, Hook::Answer, Hook::Answer, "Off"},
        DisplayCase{"BooleanOn", 2, 0.3f, Hook::Answer, Hook::Answer, "On"},
        DisplayCase{"GenericProperty", 0, 1, Hook::Refuse, Hook::Answer, "prop"},
        DisplayCase{"GenericNullPropertyString", 0, 12.5f, Hook::Refuse, Hook::NullString, "12.50"},
        DisplayCase{"GenericLongPropertyString", 0, 12.5f, Hook::Refuse, Hook::LongString, "12.50"},
        DisplayCase{"GenericPropertyOutOfMemory", 0, 12.5f, Hook::Refuse, Hook::OutOfMemory,
                    "12.50"},
        DisplayCase{"FormatChosenBeforeRounding", 0, 9.9996f, Hook::Refuse, Hook::Refuse, "10.000"},
        DisplayCase{"TwoDecimals", 0, 12.5f, Hook::Refuse, Hook::Refuse, "12.50"},
        DisplayCase{"OneDecimal", 8, 632.4555f, Hook::Refuse, Hook::Refuse, "632.5"},
        DisplayCase{"NoDecimals", 0, 1500, Hook::Refuse, Hook::Refuse, "1500"},
        DisplayCase{"NegativeFollowsMagnitude", 0, -3.25f, Hook::Refuse, Hook::Refuse, "-3.250"},
        DisplayCase{"NegativeLarge", 0, -1500, Hook::Refuse, Hook::Refuse, "-1500"},
        DisplayCase{"SecondsThreeDecimals", 4, 0.25f, Hook::Refuse, Hook::Refuse, "0.250"},
        DisplayCase{"TooLargeForAText", 0, 3e30f, Hook::Refuse, Hook::Refuse, "Huge!"},
        DisplayCase{"TooNegativeForAText", 0, -3e30f, Hook::Refuse, Hook::Refuse, "-Huge!"},
        // The text and its NUL fill at most 24 bytes: 23 digits, or a sign
        // and 22. The floats on either side of 1e23 and of -1e22:
        DisplayCase{"LargestNumberShown", 0, 99999997781963083612160.0f, Hook::Refuse, Hook::Refuse,
                    "99999997781963083612160"},
        DisplayCase{"FirstNumberTooLarge", 0, 100000006789162338353152.0f, Hook::Refuse,
                    Hook::Refuse, "Huge!"},
        DisplayCase{"MostNegativeNumberShown", 0, -9999999778196308361216.0f, Hook::Refuse,
                    Hook::Refuse, "-9999999778196308361216"},
        DisplayCase{"FirstNumberTooNegative", 0, -10000000904096215203840.0f, Hook::Refuse,
                    Hook::Refuse, "-Huge!"}),
    testhost::CaseName<DisplayCase>);

// For a generic unit, the property is expected to be asked about parameter 0 with inValue null,
// meaning the stored value, and with outString null on entry; the value strings are not asked at
// all.
TEST(DisplayHooks, AskedWithTheirDocumentedArguments) {
    const auto table = TableWith(0);
    FrameworkEffect fx(table);
    fx.property = Hook::Answer;
    // The temporary buffer lives until the end of the full expression, which is long enough for
    // the call.
    fx.getParameterDisplay(0, std::array<char, 32>{}.data());
    EXPECT_EQ(fx.lastRequest.inParamID, 0u);
    EXPECT_EQ(fx.lastRequest.inValue, nullptr);
    EXPECT_EQ(fx.lastRequest.outString, nullptr);
    EXPECT_EQ(fx.valueStringCalls, 0);  // only Indexed asks for value strings

    const auto boolTable = TableWith(2);
    // Boolean texts need no hook; eight bytes are enough for "Off" and "On".
    FrameworkEffect flag(boolTable);
    char text[8];
    flag.getParameterDisplay(0, text);
    EXPECT_EQ(flag.propertyCalls + flag.valueStringCalls, 0);
}

TEST(DisplayHooks, PropertyAskedForTheValueHandedIn) {
    const auto table = TableWith(0);
    FrameworkEffect fx(table);
    fx.property = Hook::Answer;
    char text[32];
    fx.GetParameterDisplayOf(0, 0.75f, text);
    EXPECT_NE(fx.lastRequest.inValue, nullptr);
    // A value handed in reaches the property as a pointer to that value.
    EXPECT_EQ(fx.requestedValue, 0.75f);
    std::memset(text, 'x', sizeof(text));
    // An index outside the table is expected to write only an empty text.
    fx.GetParameterDisplayOf(kNumParams, 0.75f, text);
    EXPECT_EQ(text[0], 0);
}

struct TextCase {
    const char* name;
    std::int32_t unit;
    float min, max;
    Hook valueStrings;
    const char* text;
    bool parsed;
    // Only compared when parsed is true; otherwise the output must stay untouched.
    float plain;  // when parsed
};
inline std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << c.name; }

class TextToValue : public ::testing::TestWithParam<TextCase> {};

// Names must match the value strings exactly, case included, after surrounding blanks are trimmed,
// and numbers are accepted alongside them. Without value strings a name is refused, though a
// failed allocation still leaves numbers readable. Results outside min..max are refused: 4097, -1,
// or "Seconds" (element 1) when the range is 0..0. Labels, commas, nan, inf and empty or blank
// text are also refused.
TEST_P(TextToValue, InvertsTheDisplay) {
    const TextCase& c = GetParam();
    const auto table = TableWith(c.unit, c.min, c.max);
    FrameworkEffect fx(table);
    fx.valueStrings = c.valueStrings;
    // -123 is outside every case's result, so any write on a failed parse shows.
    float plain = -123.0f;
    EXPECT_EQ(fx.ParameterFromText(0, c.text, &plain), c.parsed);
    EXPECT_EQ(plain, c.parsed ? c.plain : -123.0f);
    EXPECT_EQ(fx.CurrentProgram().GetValue(0), 0.0f) << "parsing stores nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Units, TextToValue,
    ::testing::Values(
        TextCase{"IndexedName0", 1, 0, 1, Hook::Answer, "Samples", true, 0},
        TextCase{"IndexedName1", 1, 0, 1, Hook::Answer, "Seconds", true, 1},
        TextCase{"IndexedNameWithSpaces", 1, 0, 1, Hook::Answer, "  Seconds ", true, 1},
        TextCase{"IndexedNameCaseMatters", 1, 0, 1, Hook::Answer, "seconds", false, 0},
        TextCase{"IndexedNumberBesideNames", 1, 0, 1, Hook::Answer, "1", true, 1},
        TextCase{"IndexedNameWithoutStrings", 1, 0, 1, Hook::Refuse, "Seconds", false, 0},
        TextCase{"IndexedStringsOutOfMemory", 1, 0, 1, Hook::OutOfMemory, "1", true, 1},
        TextCase{"IndexedNameBeyondRange", 1, 0, 0, Hook::Answer, "Seconds", false, 0},
        TextCase{"IndexedWhole", 1, 0, 4096, Hook::Refuse, "1229", true, 1229},
        TextCase{"IndexedFraction", 1, 0, 4096, Hook::Refuse, "1229.5", true, 1229.5f},
        TextCase{"IndexedAboveRange", 1, 0, 4096, Hook::Refuse, "4097", false, 0},
        TextCase{"IndexedNegative", 1, 0, 4096, Hook::Refuse, "-1", false, 0},
        TextCase{"SecondsDisplayed", 4, 0, 1, Hook::Refuse, "0.250", true, 0.25f},
        TextCase{"SecondsPlusSign", 4, 0, 1, Hook::Refuse, "+0.1", true, 0.1f},
        TextCase{"SecondsExponent", 4, 0, 1, Hook::Refuse, "1e-1", true, 0.1f},
        TextCase{"SecondsTop", 4, 0, 1, Hook::Refuse, "1.000", true, 1},
        TextCase{"SecondsAboveRange", 4, 0, 1, Hook::Refuse, "1.001", false, 0},
        TextCase{"SecondsWithLabel", 4, 0, 1, Hook::Refuse, "0.5 seconds", false, 0},
        TextCase{"SecondsComma", 4, 0, 1, Hook::Refuse, "0,5", false, 0},
        TextCase{"NotANumber", 4, 0, 1, Hook::Refuse, "nan", false, 0},
        TextCase{"Infinity", 0, -1e30f, 1e30f, Hook::Refuse, "inf", false, 0},
        TextCase{"Empty", 4, 0, 1, Hook::Refuse, "", false, 0},
        TextCase{"Blank", 4, 0, 1, Hook::Refuse, "   ", false, 0},
        TextCase{"BooleanOn", 2, 0, 1, Hook::Refuse, "On", true, 1},
        TextCase{"BooleanOff", 2, 0, 1, Hook::Refuse, "Off", true, 0},
        TextCase{"GenericNegative", 0, -10, 10, Hook::Refuse, "-3.250", true, -3.25f}),
    testhost::CaseName<TextCase>);

TEST(TextToValue, RefusesWhatItCannotRead) {
    FrameworkEffect fx(kTable);
    float plain = 5.0f;
    EXPECT_FALSE(fx.ParameterFromText(0, nullptr, &plain));
    EXPECT_FALSE(fx.ParameterFromText(0, "1", nullptr));
    // Both ends just outside the table: -1 and kNumParams.
    for (VstInt32 index : {-1, kNumParams}) EXPECT_FALSE(fx.ParameterFromText(index, "0", &plain));
    EXPECT_EQ(plain, 5.0f);
}

TEST(RestoreParameter, StoresThePlainValueAsItIs) {
    FrameworkEffect fx(kTable);
    // Stored as plain: 1229.5 stays 1229.5 even for an Indexed parameter.
    fx.RestoreParameter(0, 1229.5f);  // no conversion, no rounding
    EXPECT_EQ(fx.CurrentProgram().GetValue(0), 1229.5f);
    fx.RestoreParameter(kNumParams, 7.0f);
    fx.RestoreParameter(-1, 7.0f);
    // The out-of-range restores must not reach any other parameter.
    for (VstInt32 i = 1; i < kNumParams; ++i) EXPECT_EQ(fx.CurrentProgram().GetValue(i), 0.0f);
    EXPECT_EQ(fx.ParameterValue(0), 1229.5f);
    EXPECT_EQ(fx.ParameterValue(kNumParams), 0.0f);
}

// The 18-character name is cut to 15 characters plus a NUL. A short name is padded with NULs
// through byte 15, and byte 16 is never written.
TEST(ParameterName, FixedSixteenByteField) {
    FrameworkEffect fx(kTable);
    char text[20];
    std::memset(text, 'x', sizeof(text));
    fx.getParameterName(2, text);
    EXPECT_STREQ(text, "Samples Or Seco");
    EXPECT_EQ(text[16], 'x');  // exactly 16 bytes written
    std::memset(text, 'x', sizeof(text));
    fx.getParameterName(0, text);
    EXPECT_STREQ(text, "Samples");
    for (int i = 7; i < 16; ++i) EXPECT_EQ(text[i], 0);
    EXPECT_EQ(text[16], 'x');
}

TEST(ParameterLabel, ByUnit) {
    // Codes without a label, and codes outside 0..24, give an empty label.
    const std::pair<std::int32_t, const char*> labels[] = {
        {0, ""},     {1, ""},       {2, ""},      {3, "%"},   {4, "seconds"},
        {5, ""},     {8, "Hz"},     {9, "cents"}, {13, "dB"}, {18, "L/R"},
        {22, "BPM"}, {23, "beats"}, {24, "ms"},   {25, ""},   {-3, ""}};
    for (const auto& [unit, label] : labels) {
        const auto table = TableWith(unit, 1, 2);
        FrameworkEffect fx(table);
        // "garbage" fills all eight bytes with its NUL, so a label left unwritten would fail the
        // comparison.
        char text[8] = "garbage";
        fx.getParameterLabel(0, text);
        EXPECT_STREQ(text, label) << "unit " << unit;
    }
}

TEST(ParameterIndex, OutsideTheTableTouchesNothing) {
    FrameworkEffect fx(kTable);
    // INT32_MIN is included alongside the near misses at either end.
    for (VstInt32 index : {-1, kNumParams, 1000, INT32_MIN}) {
        fx.setParameter(index, 0.5f);
        EXPECT_EQ(fx.getParameter(index), 0.0f);
        char text[32];
        std::memset(text, 'x', sizeof(text));
        fx.getParameterName(index, text);
        // An invalid name gets a single NUL: byte 1 keeps its 'x'.
        EXPECT_EQ(text[0], 0);
        EXPECT_EQ(text[1], 'x');
        fx.getParameterLabel(index, text);
        EXPECT_EQ(text[0], 0);
        fx.getParameterDisplay(index, text);
        EXPECT_EQ(text[0], 0);
    }
    // No program anywhere may have been touched.
    for (VstInt32 p = 0; p < kNumPrograms; ++p)
        for (VstInt32 i = 0; i < kNumParams; ++i) EXPECT_EQ(fx.Program(p)->GetValue(i), 0.0f);
}

TEST(ParameterValues, StoredPlainReadBackNormalised) {
    FrameworkEffect fx(kTable);
    // 0.5 · 4096 gives 2048 stored, and reading back normalises it to 0.5 again.
    fx.setParameter(0, 0.5f);
    EXPECT_EQ(fx.CurrentProgram().GetValue(0), 2048.0f);
    EXPECT_EQ(fx.getParameter(0), 0.5f);
    // 0.3 on a 0..1 Indexed parameter rounds to plain 0, so it reads back as 0.
    fx.setParameter(2, 0.3f);  // Indexed 0..1: plain 0
    EXPECT_EQ(fx.getParameter(2), 0.0f);
    fx.setParameter(1, 2.0f);  // not clamped
    EXPECT_EQ(fx.CurrentProgram().GetValue(1), 2.0f);
    // Each program keeps its own values: program 1 still holds 0, and going back to program 0
    // shows 0.5 again.
    fx.setProgram(1);
    EXPECT_EQ(fx.getParameter(0), 0.0f);
    fx.setProgram(0);
    EXPECT_EQ(fx.getParameter(0), 0.5f);
}

}  // namespace
}  // namespace fwtest
