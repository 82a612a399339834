#pragma once

#include "platform/PixelBuffer.h"

// Mirroring of pictures, plane by plane, without a change of format.
namespace PixelReflection {

// NV12 of either range with its two planes, and BGRA with its one.
bool canReflect(const PixelBuffer& buffer);

// Writes source mirrored left to right, top to bottom, or both (a half turn)
// into destination, which has the same format and size. False when the format
// or the planes do not allow it.
bool reflect(const PixelBuffer& source, PixelBuffer& destination, bool horizontal, bool vertical);

}
