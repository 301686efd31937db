// The value a block's queue leaves a parameter at, from queues a host (or a
// broken one) may hand over: points out of order, out of the block, out of
// range, or refused.
#include "vst3/parameter_queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "testhost/case_name.h"

namespace vst3 {
namespace {

// One point the scripted queue hands out. `answer` is what `getPoint` returns for it; any answer
// other than kResultOk is a refusal, and then neither offset nor value is written.
struct Point {
    std::int32_t offset;
    double value;
    tresult answer = kResultOk;
};

// Hands over its points exactly as scripted, in script order, without the
// sorting a well-behaved host's queue does; counts what the reader asks.
class ScriptedQueue final : public IParamValueQueue {
public:
    // A negative `claimedCount` means "report the real number of points". A non-negative one lets
    // `getPointCount` disagree with the vector, so the reader can be tested for trusting the
    // count.
    explicit ScriptedQueue(std::vector<Point> p, std::int32_t claimedCount = -1)
        : points(std::move(p)),
          count(claimedCount >= 0 ? claimedCount : static_cast<std::int32_t>(points.size())) {}
    tresult VST3_CALL queryInterface(const char*, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    std::uint32_t VST3_CALL addRef() override { return 1; }
    std::uint32_t VST3_CALL release() override { return 1; }
    ParamID VST3_CALL getParameterId() override { return 0; }
    std::int32_t VST3_CALL getPointCount() override { return count; }
    // An index outside the vector is counted as an out-of-range read and answered with
    // kResultFalse. A refused point returns its own answer and leaves `*offset` and `*value` as
    // they were.
    tresult VST3_CALL getPoint(std::int32_t index, std::int32_t* offset,
                               ParamValue* value) override {
        if (index < 0 || index >= static_cast<std::int32_t>(points.size())) {
            ++outOfRangeReads;
            return kResultFalse;
        }
        const Point& p = points[static_cast<std::size_t>(index)];
        if (p.answer != kResultOk) return p.answer;
        *offset = p.offset;
        *value = p.value;
        return kResultOk;
    }
    tresult VST3_CALL addPoint(std::int32_t, ParamValue, std::int32_t*) override {
        return kResultFalse;
    }

    std::vector<Point> points;
    std::int32_t count;
    // Reads past the vector's end. NeverAsksBeyondTheCount requires this to stay zero, which
    // proves the reader stopped at the claimed count.
    int outOfRangeReads = 0;
};

struct QueueCase {
    const char* name;
    std::vector<Point> points;
    std::int32_t numSamples;
    bool found;
    double value;
};
inline std::ostream& operator<<(std::ostream& os, const QueueCase& c) { return os << c.name; }

class LastPoint : public ::testing::TestWithParam<QueueCase> {};

TEST_P(LastPoint, IsTheLastValidOne) {
    const QueueCase& c = GetParam();
    ScriptedQueue queue(c.points);
    // A sentinel that no case expects. When no valid point is found, the value must come back
    // unchanged as -5.0.
    double value = -5.0;
    EXPECT_EQ(LastValidPoint(queue, c.numSamples, &value), c.found);
    EXPECT_EQ(value, c.found ? c.value : -5.0);
}

// An ordinary comparison against NaN is false, so the reader must reject it explicitly;
// NotANumberIgnored checks this.
const double kNaN = std::nan("");

// Each case is traced through the same queue. In EarlierOffsetAfterLaterIgnored, offset 3 comes
// after offset 10, so 0.5 is dropped and 0.25 stays. In OffsetAtBlockEndIgnored, offset 64 is past
// the last sample of a 64-sample block. In BadOnlyBetweenGood, the 2.0 at offset 20 is out of
// range and skipped, yet the later 0.3 at offset 30 still counts.
INSTANTIATE_TEST_SUITE_P(
    Queues, LastPoint,
    ::testing::Values(
        QueueCase{"Empty", {}, 64, false, 0}, QueueCase{"One", {{0, 0.25}}, 64, true, 0.25},
        QueueCase{"LastOfSorted", {{0, 0.25}, {10, 0.5}, {63, 0.75}}, 64, true, 0.75},
        QueueCase{"SameOffsetReplaces", {{5, 0.25}, {5, 0.5}}, 64, true, 0.5},
        QueueCase{"EarlierOffsetAfterLaterIgnored", {{10, 0.25}, {3, 0.5}}, 64, true, 0.25},
        QueueCase{"OffsetAtBlockEndIgnored", {{1, 0.25}, {64, 0.5}}, 64, true, 0.25},
        QueueCase{"NegativeOffsetIgnored", {{-1, 0.5}}, 64, false, 0},
        QueueCase{"AboveOneIgnored", {{0, 0.25}, {1, 1.5}}, 64, true, 0.25},
        QueueCase{"BelowZeroIgnored", {{0, 0.25}, {1, -0.01}}, 64, true, 0.25},
        QueueCase{"NotANumberIgnored", {{0, 0.25}, {1, kNaN}}, 64, true, 0.25},
        QueueCase{"EndsIncluded", {{0, 0.0}, {1, 1.0}}, 64, true, 1.0},
        QueueCase{"RefusedPointSkipped", {{0, 0.25}, {1, 0.5, kResultFalse}}, 64, true, 0.25},
        QueueCase{"ZeroLengthBlockTakesOffsetZero", {{0, 0.75}}, 0, true, 0.75},
        QueueCase{"ZeroLengthBlockOtherOffsetIgnored", {{1, 0.75}}, 0, false, 0},
        QueueCase{"BadOnlyBetweenGood", {{0, 0.1}, {20, 2.0}, {30, 0.3}}, 64, true, 0.3}),
    testhost::CaseName<QueueCase>);

TEST(LastPointRead, NeverAsksBeyondTheCount) {
    // Two points are held but only one is claimed. Reading index 1 would give 0.5, so a result of
    // 0.25 shows that only index 0 was read.
    ScriptedQueue queue({{0, 0.25}, {1, 0.5}}, 1);  // claims one point
    double value = 0.0;
    EXPECT_TRUE(LastValidPoint(queue, 64, &value));
    EXPECT_EQ(value, 0.25);
    ScriptedQueue negative({{0, 0.25}}, 0);
    // The constructor would turn a negative claim into the real size, so the count is overwritten
    // afterwards. A negative count must mean no point is found and no read is made.
    negative.count = -3;
    EXPECT_FALSE(LastValidPoint(negative, 64, &value));
    EXPECT_EQ(queue.outOfRangeReads + negative.outOfRangeReads, 0);
}

}  // namespace
}  // namespace vst3
