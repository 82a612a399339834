#pragma once

#include "platform/settings/MemoryDefaults.h"

#include <mutex>

// The user defaults kept in one JSON file, replaced atomically on every change.
// A file that cannot be read or parsed is moved aside (never overwritten) and
// the store starts empty; when it cannot be moved, the store keeps its changes
// in memory only.
class JsonFileDefaults final : public MemoryDefaults {
public:
    explicit JsonFileDefaults(QString path);

    // "<AppConfigLocation>/defaults.json"
    static QString standardPath();

    const QString& path() const { return m_path; }
    // Where a corrupt or unreadable file was moved at load, or empty.
    const QString& movedAsidePath() const { return m_movedAside; }

protected:
    void changed() override;

private:
    struct Loaded {
        QJsonObject values;
        QString movedAside;
        // A bad file that could not be moved aside: never written over.
        bool keepsFile = false;
    };
    JsonFileDefaults(QString path, Loaded loaded);
    static Loaded load(const QString& path);

    QString m_path;
    QString m_movedAside;
    const bool m_keepsFile;
    std::mutex m_writeMutex;
};
