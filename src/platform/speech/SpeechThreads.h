#pragma once

// Speech recognition shares the processor with capture and the screen
// encoder, which must never fall behind: it runs below them (the encoder's own
// workers run at nice 10) and on a part of the cores only.
namespace SpeechThreads {

constexpr int niceness = 15;

// Threads for one decode given the cores this process may use (measured in
// bench/: past four, more threads barely speed up whisper's base model).
int countFor(int availableCores);
// countFor() of the cores of this process's affinity mask.
int count();
// Lowers the calling thread to `niceness`; threads it starts later inherit it.
void lowerCurrentThread();

}
