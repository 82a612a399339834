#pragma once

// The size of x265's worker pool for one movie. x265 takes every core by
// default, but workers beyond what the picture size and rate need only wait on
// each other's rows and cost more processor time per frame (bench/README.md).
namespace EncoderThreads {

// One worker per 1/6 of 1080p at 60 per second (six encode 1080p at about 1.5
// times that rate, so a backlog drains), two at least, never more than the cores.
int countFor(int width, int height, int framesPerSecond, int availableCores);
// countFor() of the cores of this process's affinity mask.
int count(int width, int height, int framesPerSecond);

}
