#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

namespace testing_support {

// A message bus of the test's own, ended with the test's process. It
// starts no service on demand: a name nobody registered stays unowned, where the
// session's configuration would start the installed desktop's services.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();

    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return m_address; }
    // A new connection of its own under the given name.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryFile m_configuration;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

}
