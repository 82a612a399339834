#include "support/OwnSoundServer.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

OwnSoundServer::OwnSoundServer()
{
    const QString base = m_dir.path();
    for (const char* sub : { "runtime", "pulse", "state", "home" })
        QDir(base).mkpath(QString::fromLatin1(sub));
    m_socket = base + QStringLiteral("/pulse/native");
    QFile config(base + QStringLiteral("/server.pa"));
    if (!config.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the sound server's configuration");
    config.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n"
                                "load-module module-null-sink sink_name=own_speakers rate=48000\n"
                                "load-module module-null-sink sink_name=own_mic_feed rate=48000\n"
                                "load-module module-remap-source source_name=own_mic master=own_mic_feed.monitor\n"
                                "set-default-sink own_speakers\n")
                     .arg(m_socket)
                     .toUtf8());
    config.close();
    start();
}

OwnSoundServer::~OwnSoundServer()
{
    stop();
}

void OwnSoundServer::start()
{
    const QString base = m_dir.path();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), base + QStringLiteral("/home"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), base + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), base + QStringLiteral("/pulse"));
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), base + QStringLiteral("/state"));
    environment.remove(QStringLiteral("PULSE_SERVER"));
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("pulseaudio"),
                    { QStringLiteral("-n"), QStringLiteral("-F"), base + QStringLiteral("/server.pa"),
                      QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                      QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"),
                      QStringLiteral("--log-target=stderr") });
    if (!m_process.waitForStarted())
        throw std::runtime_error("pulseaudio did not start");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        QProcess probe;
        probe.setStandardOutputFile(QProcess::nullDevice());
        probe.setStandardErrorFile(QProcess::nullDevice());
        probe.start(QStringLiteral("pactl"), { QStringLiteral("--server=") + server(), QStringLiteral("info") });
        if (probe.waitForFinished() && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("pulseaudio does not answer");
}

void OwnSoundServer::pause()
{
    ::kill(pid_t(m_process.processId()), SIGSTOP);
}

void OwnSoundServer::resume()
{
    ::kill(pid_t(m_process.processId()), SIGCONT);
}

void OwnSoundServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished();
}
