// Parameter changes of one block, as a host passes them to process: one
// queue per changed parameter, points in the order the host added them
// (a host adds them sorted by sample offset; a test may not). Every queue
// and point is allocated at construction: nothing allocates while a block
// is prepared, processed or cleared.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vst3/abi/host.h"
#include "vst3_host_object.h"

namespace vst3host {

class ParamValueQueue final : public HostObject<vst3::IParamValueQueue> {
public:
    explicit ParamValueQueue(int capacity);

    // [audio thread]
    vst3::ParamID VST3_CALL getParameterId() override { return id_; }
    std::int32_t VST3_CALL getPointCount() override { return count_; }
    // Index out of range or a null out-pointer: kResultFalse.
    vst3::tresult VST3_CALL getPoint(std::int32_t index, std::int32_t* sampleOffset,
                                     vst3::ParamValue* value) override;
    // Appends; a full queue: kResultFalse. index (if not null): the point's.
    vst3::tresult VST3_CALL addPoint(std::int32_t sampleOffset, vst3::ParamValue value,
                                     std::int32_t* index) override;

    // The host's side. [the thread that owns the block]
    void reset(vst3::ParamID id) {
        id_ = id;
        count_ = 0;
    }
    // addPoint, except that a point at the last point's offset replaces it.
    bool append(std::int32_t sampleOffset, vst3::ParamValue value);

private:
    struct Point {
        std::int32_t offset;
        vst3::ParamValue value;
    };
    vst3::ParamID id_ = vst3::kNoParamId;
    std::int32_t count_ = 0;
    std::vector<Point> points_;  // capacity points, count_ of them in use
};

class ParameterChanges final : public HostObject<vst3::IParameterChanges> {
public:
    // queues: parameters that can change in one block; points: changes of
    // one parameter in one block.
    explicit ParameterChanges(int queues = 16, int points = 64);

    // [audio thread] Null for an index out of range.
    std::int32_t VST3_CALL getParameterCount() override { return used_; }
    vst3::IParamValueQueue* VST3_CALL getParameterData(std::int32_t index) override;
    // The queue of *id, made when the ID has none yet; null when every
    // queue is in use or id is null. index (if not null): the queue's.
    vst3::IParamValueQueue* VST3_CALL addParameterData(const vst3::ParamID* id,
                                                       std::int32_t* index) override;

    // The host's side. [the thread that owns the block]
    // A point for id, appended to its queue, or replacing the last point
    // when that has the same offset (one value per offset, as hosts send
    // them); false when full.
    bool add(vst3::ParamID id, std::int32_t sampleOffset, vst3::ParamValue value);
    // Empties every queue, as after each block.
    void clear() { used_ = 0; }
    // The last point's value of id's queue, if it has one (to read what a
    // plug-in wrote to the output changes).
    bool last(vst3::ParamID id, vst3::ParamValue* value) const;

private:
    std::vector<std::unique_ptr<ParamValueQueue>> queues_;
    std::int32_t used_ = 0;
};

}  // namespace vst3host
