#include "support/PrivateBus.h"

#include <sys/prctl.h>

#include <csignal>

namespace testing_support {

PrivateBus::PrivateBus()
{
    // The session bus's own rules, without its service folders.
    if (m_configuration.open()) {
        m_configuration.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
        m_configuration.flush();
    }
    // A test process that ends without its destructor (a crash, a bus kept for
    // the whole process) must not leave its bus running.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon.start(QStringLiteral("dbus-daemon"), { QStringLiteral("--config-file=") + m_configuration.fileName(),
                                                    QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    if (m_daemon.waitForStarted() && m_daemon.waitForReadyRead(30000))
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(10000))
        m_daemon.kill();
    m_daemon.waitForFinished();
}

QDBusConnection PrivateBus::connect(const QString& name)
{
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

}
