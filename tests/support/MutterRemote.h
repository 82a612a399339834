#pragma once

#include <QDBusConnection>
#include <QString>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class PipeWireScreenStream;
struct PipeWireFrame;

// The Wayland test session's monitor as mutter shows it (the pointer left out),
// and its pointer, through a remote desktop session of mutter's own with a
// screen cast of the primary monitor. The session must have been entered
// (WaylandTestSession::enter()).
class MutterRemote {
public:
    struct Picture {
        int width = 0;
        int height = 0;
        // BGRx, width * 4 a row.
        std::vector<uint8_t> pixels;
        std::chrono::steady_clock::time_point changed;
        // Counts the changes; 0 before the first picture.
        uint64_t generation = 0;

        const uint8_t* at(int x, int y) const { return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    };

    MutterRemote();
    ~MutterRemote();

    MutterRemote(const MutterRemote&) = delete;
    MutterRemote& operator=(const MutterRemote&) = delete;

    ::testing::AssertionResult start();
    // The newest picture.
    Picture picture();
    // Moves the pointer there and clicks the left button.
    void click(int x, int y);

private:
    void take(const PipeWireFrame& frame);

    QDBusConnection m_bus;
    QString m_remoteSession;
    QString m_streamPath;
    std::unique_ptr<PipeWireScreenStream> m_stream;
    std::mutex m_mutex;
    Picture m_picture;
};
