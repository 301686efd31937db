// A byte stream in memory, as a host hands one to getState and setState.
// Reads at the end answer kResultOk with fewer bytes (the count says how
// many), as hosts' streams do; a write past the end grows the stream (to
// 64 MiB at most), a seek past the end is allowed (a later write fills the
// gap with zeros).
#pragma once

#include <cstdint>
#include <vector>

#include "vst3/abi/host.h"
#include "vst3_host_object.h"

namespace vst3host {

class MemoryStream final : public HostObject<vst3::IBStream> {
public:
    MemoryStream() = default;
    // bytes: the stream's content; position: where reading or writing
    // starts (a host that writes a header first hands the stream on after it).
    explicit MemoryStream(std::vector<char> bytes, std::int64_t position = 0);

    // [setup thread] n < 0, or a null buffer for n > 0: kInvalidArgument.
    vst3::tresult VST3_CALL read(void* buffer, std::int32_t n, std::int32_t* nRead) override;
    vst3::tresult VST3_CALL write(void* buffer, std::int32_t n, std::int32_t* nWritten) override;
    // A position before the start, or an unknown mode: kInvalidArgument,
    // the position unchanged.
    vst3::tresult VST3_CALL seek(std::int64_t pos, std::int32_t mode,
                                 std::int64_t* result) override;
    vst3::tresult VST3_CALL tell(std::int64_t* pos) override;

    const std::vector<char>& bytes() const { return bytes_; }
    std::int64_t position() const { return position_; }
    void rewind() { position_ = 0; }

private:
    std::vector<char> bytes_;
    std::int64_t position_ = 0;
};

}  // namespace vst3host
