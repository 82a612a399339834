/*
 * Runs a dbus-daemon child for the object's lifetime. The constructor writes a configuration that
 * names a directory of copied service files, starts the daemon and reads the address it prints;
 * connect() uses that address. The destructor closes the connections by name before it ends the
 * daemon they talk to.
 */
#include "support/PrivateBus.h"

#include <QFile>
#include <QFileInfo>

#include <sys/prctl.h>

#include <csignal>

namespace testing_support {

PrivateBus::PrivateBus(const QStringList& startableServiceFiles)
{
    for (const QString& file : startableServiceFiles)
        QFile::copy(file, m_services.filePath(QFileInfo(file).fileName()));
    // The session bus's own rules, with only the given services to start.
    if (m_configuration.open()) {
        m_configuration.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>%1</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                                  .arg(m_services.path())
                                  .toUtf8());
        // The daemon opens the file by its name, so the buffered text must be written out before
        // it starts.
        m_configuration.flush();
    }
    // A test process that ends without its destructor (a crash, a bus kept for
    // the whole process) must not leave its bus running.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon.start(QStringLiteral("dbus-daemon"), { QStringLiteral("--config-file=") + m_configuration.fileName(), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
    // After a failed start or 30 seconds without output the address stays empty.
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
    // Qt keeps a named connection in its own registry until disconnectFromBus() gets that name, so
    // the destructor needs the list.
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

}
