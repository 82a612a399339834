/*
 * Starts pacat as a child process and feeds it raw sine samples through a pipe on its standard
 * input. The constructor returns once the writer thread is running. The destructor joins that
 * thread, closes the pipe so that pacat sees the end of its input, and then reaps the child.
 */
#include "support/TonePlayer.h"

#include <cmath>
#include <csignal>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

TonePlayer::TonePlayer(std::string sink, double frequency, double seconds, float amplitude, std::string server)
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    // Were the write end left open in the child, pacat would hold its own input open and never
    // reach its end.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<std::string> args { "pacat", "--playback", "--raw", "--format=float32le", "--rate=48000",
                                    "--channels=2", "--latency-msec=20", "--device=" + sink };
    if (!server.empty())
        args.push_back("--server=" + server);
    // These pointers refer into args, which must not grow or change from here on.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&m_child, "pacat", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (spawned != 0) {
        ::close(fds[1]);
        throw std::runtime_error("could not start pacat");
    }
    m_pipe = fds[1];
    // This holds for the whole process: if pacat exits early, write fails and the writer returns,
    // instead of the signal ending the tests.
    std::signal(SIGPIPE, SIG_IGN);
    m_writer = std::thread([this, frequency, seconds, amplitude] {
        const auto frames = static_cast<long>(seconds * 48000);
        std::vector<float> block(2 * 480);
        // Whole blocks are sent, so 0.015 s, or 720 frames, becomes 960.
        for (long at = 0; at < frames; at += 480) {
            for (long i = 0; i < 480; ++i) {
                const auto value = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * double(at + i) / 48000.0));
                block[size_t(2 * i)] = value;
                block[size_t(2 * i + 1)] = value;
            }
            const auto* bytes = reinterpret_cast<const char*>(block.data());
            size_t left = block.size() * sizeof(float);
            while (left > 0) {
                const ssize_t written = ::write(m_pipe, bytes, left);
                if (written <= 0)
                    return;
                bytes += written;
                left -= size_t(written);
            }
        }
    });
}

TonePlayer::~TonePlayer()
{
    m_writer.join();
    ::close(m_pipe);
    int status = 0;
    waitpid(m_child, &status, 0);
}
