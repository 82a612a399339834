/*
 * Combines the capture's counts with the writer's into one snapshot, matching the struct's fields
 * by position.
 */
#include "engine/ScreenFrameCounts.h"

ScreenFrameCounts ScreenFrameCounts::of(const ScreenCaptureCounts& capture, const MovieWriter& writer)
{
    return { capture.converted,           capture.skippedForNoBuffer,    writer.appendedFrameCount(),
             writer.refusedFrameCount(), writer.encodedFrameCount(), writer.mostQueuedFrameCount() };
}
