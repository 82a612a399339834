#pragma once

#include <string>
#include <sys/types.h>
#include <thread>

// Plays a stereo sine into a sink of the test sound server through pacat, from
// a thread of its own; the destructor waits until it has been handed over.
class TonePlayer {
public:
    TonePlayer(std::string sink, double frequency, double seconds, float amplitude = 0.5f, std::string server = {});
    ~TonePlayer();

    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

private:
    pid_t m_child = -1;
    int m_pipe = -1;
    std::thread m_writer;
};
