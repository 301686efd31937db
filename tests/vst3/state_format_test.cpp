// The component state's bytes: the exact layout hosts keep in sessions, and
// every way a stream can fail to be one.
#include "vst3/state_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "testhost/case_name.h"

namespace vst3 {
namespace {

// Samples 1229, Seconds 0.1, mode 1 (seconds).
const std::vector<std::uint8_t> kSaved = {
    'V',  't',  'd',  'm',  1, 0, 0, 0,  // magic, version 1
    0x00, 0xA0, 0x99, 0x44,              // 1229.0f
    0xCD, 0xCC, 0xCC, 0x3D,              // 0.1f
    0x00, 0x00, 0x80, 0x3F,              // 1.0f
};

TEST(StateFormat, WritesTheSavedLayout) {
    std::uint8_t bytes[kStateSize];
    // The values are the same three the table's comments describe. Encoding them must give exactly
    // those bytes, and nothing fewer or more than kStateSize.
    EncodeState(StateValues{{1229.0f, 0.1f, 1.0f}}, bytes);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + kStateSize), kSaved);
}

TEST(StateFormat, ReadsBackEveryBitOfEveryValue) {
    // Whatever the instance held, as the remembered values may hold it.
    const StateValues odd{{1229.5f, std::numeric_limits<float>::quiet_NaN(), -0.0f}};
    std::uint8_t bytes[kStateSize];
    EncodeState(odd, bytes);
    // Each slot is prefilled with 7.0, so a value the decoder failed to write would show up as a
    // mismatch.
    StateValues read{{7.0f, 7.0f, 7.0f}};
    ASSERT_TRUE(DecodeState(bytes, sizeof bytes, &read));
    for (std::size_t i = 0; i < kStateValues; ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read.plain[i]),
                  std::bit_cast<std::uint32_t>(odd.plain[i]));
    ASSERT_TRUE(DecodeState(kSaved.data(), kSaved.size(), &read));
    EXPECT_EQ(read.plain[0], 1229.0f);
    EXPECT_EQ(read.plain[1], 0.1f);
    EXPECT_EQ(read.plain[2], 1.0f);
}

struct BadState {
    const char* name;
    std::vector<std::uint8_t> bytes;
};
inline std::ostream& operator<<(std::ostream& os, const BadState& c) { return os << c.name; }

// Copies the good layout and changes one byte. For example, Changed(4, 2) gives VersionTwo and
// Changed(0, 'v') gives OtherMagic.
std::vector<std::uint8_t> Changed(std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> bytes = kSaved;
    bytes[at] = value;
    return bytes;
}

// Truncates the good layout or pads it with zero bytes. Both one byte short and one byte long must
// be refused, so only the exact size is accepted.
std::vector<std::uint8_t> Resized(std::size_t size) {
    std::vector<std::uint8_t> bytes = kSaved;
    bytes.resize(size, 0);
    return bytes;
}

class Refused : public ::testing::TestWithParam<BadState> {};

TEST_P(Refused, LeavesTheValuesAlone) {
    const BadState& c = GetParam();
    // A refused stream must write nothing, so all three 7.0 values must survive.
    StateValues values{{7.0f, 7.0f, 7.0f}};
    EXPECT_FALSE(DecodeState(c.bytes.data(), c.bytes.size(), &values));
    for (float v : values.plain) EXPECT_EQ(v, 7.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Refused,
    ::testing::Values(BadState{"Empty", {}}, BadState{"OneByteShort", Resized(kStateSize - 1)},
                      BadState{"OneByteLong", Resized(kStateSize + 1)},
                      BadState{"HeaderOnly", Resized(8)}, BadState{"OtherMagic", Changed(0, 'v')},
                      BadState{"VersionZero", Changed(4, 0)}, BadState{"VersionTwo", Changed(4, 2)},
                      BadState{"VersionHighByte", Changed(7, 1)},
                      BadState{"Text", {'<', '?', 'x', 'm', 'l', ' ', 'v', 'e', 'r', 's',
                                        'i', 'o', 'n', '=', '"', '1', '.', '0', '"', '>'}}),
    testhost::CaseName<BadState>);

TEST(StateFormat, NullBytesOrValuesRefused) {
    StateValues values{};
    // A null source is refused even when the size claims a full state, and a null destination is
    // refused even for a good stream.
    EXPECT_FALSE(DecodeState(nullptr, kStateSize, &values));
    EXPECT_FALSE(DecodeState(kSaved.data(), kSaved.size(), nullptr));
}

}  // namespace
}  // namespace vst3
