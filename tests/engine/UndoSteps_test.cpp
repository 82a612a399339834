/*
 * Checks that UndoSteps, when its scope ends, runs its steps in reverse order, and that a step
 * that throws is logged while the ones added before it still run.
 */
#include "engine/CaptureError.h"
#include "engine/UndoSteps.h"
#include "platform/logging/LogFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

TEST(UndoSteps, AStepThatThrowsIsLoggedAndTheStepsBeforeItStillRun)
{
    QTemporaryDir dir;
    LogFile log(dir.filePath(QStringLiteral("orvane.log")));
    std::string undone;
    {
        UndoSteps undo;
        undo.add([&] { undone += "first "; });
        undo.add([] { throw CaptureError::notRecording(); });
        undo.add([&] { undone += "third "; });
    }
    EXPECT_EQ(undone, "third first ");
    // Pushes out what the log may still hold before the file is read through a second handle.
    log.flush();
    QFile file(log.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("W orvane.engine ")) && text.contains(QStringLiteral("Undoing a step of a failed operation failed: ")
                                                                                      + CaptureError::notRecording().text().en))
        << text.toStdString();
}
