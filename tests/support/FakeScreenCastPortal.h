#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace testing_support {

// The desktop's screen-cast portal as a test scripts it, served on a private
// bus under the real portal's name and object. Each request answers through a
// Response signal at the caller's predicted request path; a second connection
// of the test ("an impostor") can send signals at the same paths.
class FakeScreenCastPortal final : public QDBusVirtualObject {
public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");

    // Registers on the connection; hasScreenCast false leaves the interface out.
    FakeScreenCastPortal(QDBusConnection connection, QDBusConnection impostor, bool hasScreenCast = true);
    ~FakeScreenCastPortal() override;

    // What the portal offers.
    uint sourceTypes = 3;
    uint cursorModes = 7;
    uint version = 4;

    // How Start answers: 0 granted, 1 cancelled, 2 failed.
    uint startResponse = 0;
    uint32_t nodeID = 42;
    int width = 1280;
    int height = 720;
    uint sourceType = 1;
    // Handed out after a granted Start; empty gives none.
    QString restoreToken = QStringLiteral("token-1");
    // Restore tokens that Start fails with response 2, as a desktop that lost them.
    QStringList refusedTokens;
    // OpenPipeWireRemote hands out a connection to the default PipeWire server
    // instead of one end of a pipe.
    bool handsOutPipeWire = false;
    // The impostor answers each Start first, granting node 666.
    bool impostorAnswersFirst = false;
    // Start shows its dialog and waits for the user, who never answers.
    bool startWaits = false;

    // What the client asked.
    QVariantMap lastSelection;
    int startCount = 0;
    // Start's parent window, as the client named it.
    QString lastParentWindow;
    QStringList closedRequests;
    QStringList sessions;
    QStringList closedSessions;
    int pipeWireRemotes = 0;

    // Ends the session as the desktop does when the user stops sharing; from
    // the impostor, which the client must not believe.
    void closeSession(const QString& path, bool fromImpostor = false);

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void respond(const QDBusMessage& call, const QDBusConnection& connection, uint code, const QVariantMap& results);

    QDBusConnection m_connection;
    QDBusConnection m_impostor;
    bool m_hasScreenCast;
};

}
