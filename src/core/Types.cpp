/*
 * Hashes the value types over the same members that their defaulted == compares, so equal values
 * get equal hashes and can serve as keys in QHash and QSet.
 */
#include "core/Types.h"

size_t qHash(const CameraDevice& device, size_t seed)
{
    return qHashMulti(seed, device.id, device.name);
}

size_t qHash(const MicrophoneDevice& device, size_t seed)
{
    return qHashMulti(seed, device.id, device.name);
}

size_t qHash(const CaptureTarget& target, size_t seed)
{
    return qHashMulti(seed, target.id, static_cast<int>(target.kind), target.nativeID, target.title);
}

size_t qHash(const CameraSelection& selection, size_t seed)
{
    return qHashMulti(seed, selection.slot, selection.deviceID, selection.name, selection.flipHorizontal,
                      selection.flipVertical);
}
