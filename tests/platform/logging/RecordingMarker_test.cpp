/*
 * Checks the marks that RecordingMarker leaves on disk for recordings that did not end properly. A
 * mark is made by recordingStarts, removed by recordingEnds, and otherwise handed out by
 * takeLeftOver once its process no longer holds it. The tests cover a killed process, a recording
 * still running, and a folder that can't be made.
 */
#include "platform/logging/RecordingMarker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace {

class RecordingMarkerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("state/Orvane"));
};

// A process killed while it records leaves its mark; the next start reads it
// once.
TEST_F(RecordingMarkerTest, AKilledRecordingsMarkIsTakenOnceByTheNextStart)
{
    // A real process is needed, since SIGKILL lets no destructor or handler tidy up the mark.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecordingMarker marker(folder);
        marker.recordingStarts(QStringLiteral("Recording 2027-01-03 11.00.00"));
        ::raise(SIGKILL);
        std::_Exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Makes sure that the signal ended the child and not the _Exit after it.
    ASSERT_TRUE(WIFSIGNALED(status));
    const QStringList leftOver = RecordingMarker::takeLeftOver(folder);
    ASSERT_EQ(leftOver.size(), 1);
    // The start time varies, so the comparison stops after the century's "20".
    EXPECT_TRUE(leftOver[0].startsWith(QStringLiteral("process %1, recording \"Recording 2027-01-03 11.00.00\", started 20").arg(child)))
        << leftOver[0].toStdString();
    // Taking a mark also deletes its file, so a second call finds nothing.
    EXPECT_TRUE(RecordingMarker::takeLeftOver(folder).isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// Another instance's running recording is no run that did not end; an ended
// one leaves nothing, and a mark whose object goes without an end is left.
TEST_F(RecordingMarkerTest, OnlyMarksThatNoRunningProcessHoldsAreTaken)
{
    {
        RecordingMarker running(folder);
        running.recordingStarts(QStringLiteral("first"));
        // The mark is on disk but still held, even though the holder is this same process.
        EXPECT_TRUE(RecordingMarker::takeLeftOver(folder).isEmpty());
        running.recordingEnds();
        EXPECT_TRUE(RecordingMarker::takeLeftOver(folder).isEmpty());
        running.recordingStarts(QStringLiteral("second"));
    }
    const QStringList leftOver = RecordingMarker::takeLeftOver(folder);
    ASSERT_EQ(leftOver.size(), 1);
    EXPECT_TRUE(leftOver[0].contains(QStringLiteral("recording \"second\""))) << leftOver[0].toStdString();
}

TEST_F(RecordingMarkerTest, AFolderThatCannotBeMadeLosesTheMarkAndNothingElse)
{
    // A plain file in the folder's place makes creating it fail; none of the calls below may throw
    // or crash.
    QFile blocker(dir.filePath(QStringLiteral("state")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordingMarker marker(folder);
    marker.recordingStarts(QStringLiteral("lost"));
    marker.recordingEnds();
    EXPECT_TRUE(RecordingMarker::takeLeftOver(folder).isEmpty());
}

}
