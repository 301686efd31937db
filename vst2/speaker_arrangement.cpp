// The speaker-arrangement operations of AudioEffectX: blocks of
// 8 + 112 * n bytes shared with the host, built, copied and released here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vst2/audioeffectx.h"

// The caller's old block is released first. When the new one cannot be
// had, the caller's pointer is left null, never dangling. A negative
// channel count, or one whose size does not fit a size_t (4 bytes wide in
// the 32-bit build), is refused the same way.
bool AudioEffectX::allocateArrangement(VstSpeakerArrangement** arrangement, VstInt32 nbChannels) {
    if (!arrangement) return false;
    if (*arrangement) {
        std::free(*arrangement);
        *arrangement = nullptr;
    }
    if (nbChannels < 0) return false;
    constexpr std::size_t kMaxChannels =
        (SIZE_MAX - offsetof(VstSpeakerArrangement, speakers)) / sizeof(VstSpeakerProperties);
    if (static_cast<std::size_t>(nbChannels) > kMaxChannels) return false;
    const std::size_t bytes = SpeakerArrangementBytes(nbChannels);
    void* block = std::calloc(1, bytes);
    if (!block) return false;
    auto* a = static_cast<VstSpeakerArrangement*>(block);
    a->numChannels = nbChannels;
    *arrangement = a;
    return true;
}

bool AudioEffectX::deallocateArrangement(VstSpeakerArrangement** arrangement) {
    if (arrangement && *arrangement) {
        std::free(*arrangement);
        *arrangement = nullptr;
    }
    return true;
}

bool AudioEffectX::copySpeaker(VstSpeakerProperties* to, VstSpeakerProperties* from) {
    if (!to || !from) return false;
    // The name goes through a copy: to and from may be the same speaker.
    char name[sizeof(from->name)] = {};
    std::memcpy(name, from->name, strnlen(from->name, sizeof(from->name) - 1));
    std::memcpy(to->name, name, sizeof(name));
    to->type = from->type;
    to->azimuth = from->azimuth;
    to->elevation = from->elevation;
    to->radius = from->radius;
    to->reserved = from->reserved;
    std::memmove(to->future, from->future, sizeof(to->future));
    return true;
}

// The source may be the target's own arrangement, or lie inside its block:
// the new arrangement is built from the source before the old one is
// released. What the caller sees at the end is as if the old one had gone
// first: when no new block can be had, the target is released and left
// null; when a speaker copy is refused, the target holds the new,
// partly filled block; when the old one cannot be released, the target
// keeps it and the new one is released again.
bool AudioEffectX::matchArrangement(VstSpeakerArrangement** to, VstSpeakerArrangement* from) {
    if (!from || !to) return false;
    VstSpeakerArrangement* fresh = nullptr;
    if (!allocateArrangement(&fresh, from->numChannels)) {
        deallocateArrangement(to);
        return false;
    }
    fresh->type = from->type;
    bool copied = true;
    for (VstInt32 i = 0; i < fresh->numChannels && copied; ++i) {
        // Pointer arithmetic: the block holds numChannels speakers, however
        // many the declared array names.
        copied = copySpeaker(SpeakerAt(fresh, i), SpeakerAt(from, i));
    }
    if (!deallocateArrangement(to)) {
        deallocateArrangement(&fresh);
        return false;
    }
    *to = fresh;
    return copied;
}
