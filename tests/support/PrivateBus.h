#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace testing_support {

// A message bus of the test's own, ended with the test's process. It
// starts on demand only the installed services it is given (their .service
// files): any other name nobody registered stays unowned, where the session's
// configuration would start the installed desktop's services.
class PrivateBus {
public:
    explicit PrivateBus(const QStringList& startableServiceFiles = {});
    ~PrivateBus();

    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return m_address; }
    // A new connection of its own under the given name.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir m_services;
    QTemporaryFile m_configuration;
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

}
