#pragma once

#include <QString>
#include <QStringList>

// Tells the next start that a run ended while it recorded. While a recording
// runs, a file in the log's folder ("recording-<pid>.running") names it, held
// locked by the process that records; the stop removes it. A killed process
// leaves it unlocked, and the next start reads it (takeLeftOver). Each process
// has a file of its own, and a file that a running instance holds is not taken,
// so two instances do not mistake each other for a run that did not end.
// Failures to write the mark lose it and nothing else.
class RecordingMarker {
public:
    explicit RecordingMarker(QString folder);
    // Leaves a mark that is still there: the recording did not end.
    ~RecordingMarker();

    RecordingMarker(const RecordingMarker&) = delete;
    RecordingMarker& operator=(const RecordingMarker&) = delete;

    // The log's folder.
    static QString standardFolder();

    // Marks the recording of that folder name (never a path) as running.
    void recordingStarts(const QString& name);
    // Removes the mark.
    void recordingEnds();

    // The marks in the folder that no process holds, one line each ("process
    // 4242, recording "<name>", started <UTC time>"), removed as they are read.
    static QStringList takeLeftOver(const QString& folder);

private:
    QString m_folder;
    int m_fd = -1;
    QString m_path;
};
