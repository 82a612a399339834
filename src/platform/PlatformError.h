#pragma once

#include <QString>

#include <exception>
#include <string>

// A failure reported by a platform service: a domain naming the service, a code
// within it and a readable description.
class PlatformError : public std::exception {
public:
    PlatformError(QString domain, int code, QString description)
        : m_domain(std::move(domain))
        , m_code(code)
        , m_description(std::move(description))
        , m_what(m_description.toStdString())
    {
    }

    const QString& domain() const { return m_domain; }
    int code() const { return m_code; }
    const QString& description() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_domain;
    int m_code;
    QString m_description;
    std::string m_what;
};

// The capture stream's own errors.
namespace CaptureStreamErrors {
inline const QString domain = QStringLiteral("Orvane.CaptureStream");
// The session does not let this app capture the screen.
constexpr int userDeclined = -3801;
constexpr int failed = -3802;
// The user closed the desktop's own dialog without choosing.
constexpr int userCancelled = -3803;
// No sound server took the connection (none runs, or it does not answer).
constexpr int soundServerUnreachable = -3804;
}
