#pragma once

#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

// One element of an application's accessible tree, as AT-SPI gives it.
struct AccessibleElement {
    QString role;
    QString name;
    QString description;
    QStringList states;
    // Of an element with a value: current, minimum, maximum, step.
    std::optional<std::array<double, 4>> value;

    bool has(const char* state) const { return states.contains(QLatin1String(state)); }
};

// The built app's accessible tree, read by a real AT-SPI client
// (accessible_tree.py) on the accessibility bus of the given session bus, as a
// screen reader reads it.
class AccessibleTree {
public:
    AccessibleTree(QString sessionBus, qint64 pid)
        : m_sessionBus(std::move(sessionBus))
        , m_pid(pid)
    {
    }

    // Runs the client; its exit code, and its output in out.
    int client(const QStringList& arguments, QByteArray* out = nullptr) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionBus);
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("/usr/bin/python3"),
                      QStringList { QStringLiteral(ORVANE_ACCESSIBLE_TREE), QString::number(m_pid) } + arguments);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        if (out)
            *out = process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QList<AccessibleElement> read() const
    {
        QByteArray json;
        QList<AccessibleElement> elements;
        if (client({}, &json) == 0)
            flatten(QJsonDocument::fromJson(json).object(), elements);
        return elements;
    }

    // The tree once it holds what the condition looks for (or at the time limit).
    QList<AccessibleElement> readUntil(const std::function<bool(const QList<AccessibleElement>&)>& condition,
                                       std::chrono::milliseconds limit = std::chrono::seconds(60)) const
    {
        QList<AccessibleElement> elements;
        testing_support::spinUntil(
            [&] {
                elements = read();
                return condition(elements);
            },
            limit);
        return elements;
    }

    // Does the action of the first element of that role and name.
    bool act(const QString& role, const QString& name, const QString& action) const
    {
        return client({ role, name, action }) == 0;
    }

    static const AccessibleElement* find(const QList<AccessibleElement>& elements, const QString& role, const QString& name)
    {
        for (const AccessibleElement& e : elements)
            if (e.role == role && e.name == name && e.has("showing"))
                return &e;
        return nullptr;
    }

    // The elements on screen, one a line.
    static std::string describe(const QList<AccessibleElement>& elements)
    {
        QStringList lines;
        for (const AccessibleElement& e : elements)
            if (e.has("showing"))
                lines << e.role + QStringLiteral(" \"") + e.name + QStringLiteral("\" (") + e.description + QStringLiteral(") [")
                        + e.states.join(u' ') + u']';
        return lines.join(u'\n').toStdString();
    }

private:
    static void flatten(const QJsonObject& node, QList<AccessibleElement>& into)
    {
        QStringList states;
        for (const QJsonValue& state : node.value(QStringLiteral("states")).toArray())
            states << state.toString();
        AccessibleElement e { node.value(QStringLiteral("role")).toString(), node.value(QStringLiteral("name")).toString(),
                              node.value(QStringLiteral("description")).toString(), states, std::nullopt };
        if (node.contains(QStringLiteral("value"))) {
            const QJsonObject value = node.value(QStringLiteral("value")).toObject();
            e.value = { value.value(QStringLiteral("current")).toDouble(), value.value(QStringLiteral("minimum")).toDouble(),
                        value.value(QStringLiteral("maximum")).toDouble(), value.value(QStringLiteral("step")).toDouble() };
        }
        into << e;
        for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray())
            flatten(child.toObject(), into);
    }

    QString m_sessionBus;
    qint64 m_pid;
};
