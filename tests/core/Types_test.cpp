/*
 * Pins the order in which a recording's files are listed and the equality of the plain value
 * types.
 */
#include "core/Types.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(RecordingOutput, AllFilesListsMovieCamerasMicrophoneThenSystem)
{
    RecordingOutput bare { "/r", "/r/r.mov", std::nullopt, "/r/r system.wav", {}, std::nullopt, std::nullopt };
    EXPECT_EQ(bare.allFiles(), (QList<FilePath> { "/r/r.mov", "/r/r system.wav" }));

    // The fields are given as microphone, system, cameras, yet the list must put the cameras
    // straight after the movie.
    RecordingOutput full { "/r", "/r/r.mov", "/r/r mic.wav", "/r/r system.wav", { "/r/r cam1 A.mov", "/r/r cam3 B.mov" }, std::nullopt, std::nullopt };
    EXPECT_EQ(full.allFiles(), (QList<FilePath> { "/r/r.mov", "/r/r cam1 A.mov", "/r/r cam3 B.mov", "/r/r mic.wav", "/r/r system.wav" }));
}

TEST(ValueTypes, EqualityCoversEveryField)
{
    const CaptureTarget a { "display-1", CaptureTarget::Kind::display, 1, { "螢幕", "Display", "ディスプレイ" } };
    CaptureTarget b = a;
    b.title.en = "Display 1";
    EXPECT_NE(a, b);

    // NaN differs from itself, so a level holding it never equals even an identical one.
    const float nan = std::nanf("");
    EXPECT_NE((ChannelLevel { nan, 0 }), (ChannelLevel { nan, 0 }));

    TranscriptSegment s { QUuid::createUuid(), 0, 1, "hello", std::nullopt, std::nullopt };
    TranscriptSegment t = s;
    // An empty string is still a value: the optional is now set and differs from nullopt.
    t.english = QString();
    EXPECT_NE(s, t);
}
