/*
 * Implements fixed-capacity parameter queues. Each ParamValueQueue owns a preallocated array of
 * points with count_ in use, and ParameterChanges owns preallocated queues with used_ of them
 * assigned to parameter IDs. The host fills them through add, a plug-in through addParameterData
 * and addPoint. clear and reset only reset counters, so the same storage serves every block. Once
 * a queue or the queue pool is full, further additions fail instead of growing.
 */
#include "vst3_parameter_changes.h"

namespace vst3host {

ParamValueQueue::ParamValueQueue(int capacity)
    : points_(static_cast<std::size_t>(capacity), Point{0, 0.0}) {}

vst3::tresult ParamValueQueue::getPoint(std::int32_t index, std::int32_t* sampleOffset,
                                        vst3::ParamValue* value) {
    // Checking against count_ rather than the array size keeps points left from an earlier block
    // from being read.
    if (index < 0 || index >= count_ || !sampleOffset || !value) return vst3::kResultFalse;
    const Point& p = points_[static_cast<std::size_t>(index)];
    *sampleOffset = p.offset;
    *value = p.value;
    return vst3::kResultOk;
}

vst3::tresult ParamValueQueue::addPoint(std::int32_t sampleOffset, vst3::ParamValue value,
                                        std::int32_t* index) {
    if (static_cast<std::size_t>(count_) >= points_.size()) return vst3::kResultFalse;
    points_[static_cast<std::size_t>(count_)] = {sampleOffset, value};
    if (index) *index = count_;
    ++count_;
    return vst3::kResultOk;
}

bool ParamValueQueue::append(std::int32_t sampleOffset, vst3::ParamValue value) {
    // Only the latest point is compared. Offsets 0, 10, 10 keep two points, the second with the
    // later value; offsets 0, 10, 0 keep three.
    if (count_ > 0 && points_[static_cast<std::size_t>(count_ - 1)].offset == sampleOffset) {
        points_[static_cast<std::size_t>(count_ - 1)].value = value;
        return true;
    }
    return addPoint(sampleOffset, value, nullptr) == vst3::kResultOk;
}

ParameterChanges::ParameterChanges(int queues, int points) {
    for (int i = 0; i < queues; ++i) queues_.push_back(std::make_unique<ParamValueQueue>(points));
}

vst3::IParamValueQueue* ParameterChanges::getParameterData(std::int32_t index) {
    if (index < 0 || index >= used_) return nullptr;
    return queues_[static_cast<std::size_t>(index)].get();
}

vst3::IParamValueQueue* ParameterChanges::addParameterData(const vst3::ParamID* id,
                                                           std::int32_t* index) {
    if (!id) return nullptr;
    // A linear search over the queues in use, so add never gives one ID two queues in a block.
    for (std::int32_t i = 0; i < used_; ++i) {
        if (queues_[static_cast<std::size_t>(i)]->getParameterId() != *id) continue;
        if (index) *index = i;
        return queues_[static_cast<std::size_t>(i)].get();
    }
    if (static_cast<std::size_t>(used_) >= queues_.size()) return nullptr;
    // Reuses a queue from an earlier block; reset gives it the new ID and drops its old points.
    ParamValueQueue* queue = queues_[static_cast<std::size_t>(used_)].get();
    queue->reset(*id);
    if (index) *index = used_;
    ++used_;
    return queue;
}

bool ParameterChanges::add(vst3::ParamID id, std::int32_t sampleOffset, vst3::ParamValue value) {
    std::int32_t index = 0;
    // On success index holds the position of the found or new queue.
    if (!addParameterData(&id, &index)) return false;
    return queues_[static_cast<std::size_t>(index)]->append(sampleOffset, value);
}

bool ParameterChanges::last(vst3::ParamID id, vst3::ParamValue* value) const {
    // The first queue for id that has points wins. Its last point is the one added last, which is
    // not necessarily the highest offset.
    for (std::int32_t i = 0; i < used_; ++i) {
        ParamValueQueue& q = *queues_[static_cast<std::size_t>(i)];
        if (q.getParameterId() != id || q.getPointCount() == 0) continue;
        std::int32_t offset = 0;
        return q.getPoint(q.getPointCount() - 1, &offset, value) == vst3::kResultOk;
    }
    return false;
}

}  // namespace vst3host
