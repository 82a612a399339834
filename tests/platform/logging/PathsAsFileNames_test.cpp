/*
 * Checks pathsAsFileNames against a table of log messages and the text that should be left of
 * them. Paths shrink to their last part, while the words and punctuation around them, and slashes
 * that belong to no path, stay as they were.
 */
#include "platform/logging/PathsAsFileNames.h"

#include <gtest/gtest.h>

namespace {

TEST(PathsAsFileNames, EveryPathBecomesItsLastPartAndTheRestStays)
{
    const struct {
        const char* text;
        const char* logged;
    } cases[] = {
        { "Could not open /home/ada/Desktop/a.mov", "Could not open a.mov" },
        { "/home/ada/Desktop/a.mov: Permission denied", "a.mov: Permission denied" },
        { "the folder /home/ada/Videos/ is not writable", "the folder Videos is not writable" },
        { "QProcess: Destroyed while process (\"/home/ada/.local/bin/claude\") is still running.",
          "QProcess: Destroyed while process (\"claude\") is still running." },
        { "path=~/Videos/Orvane, code 2", "path=Orvane, code 2" },
        { "see file:///home/ada/x.txt", "see x.txt" },
        // Folder names with spaces do not let the folders before them through.
        { "/home/ada/My Videos/Recording 2027-01-03 11.00.00/Recording 2027-01-03 11.00.00 mic.wav：No space left on device",
          "Recording 2027-01-03 11.00.00 mic.wav：No space left on device" },
        { "could not create the folder /home/ada/secret plans/Orvane", "could not create the folder Orvane" },
        { "/a/b failed: see /c/d", "b failed: see d" },
        { "Could not write (/tmp/x/y.wav)", "Could not write (y.wav)" },
        { "first /tmp/a\nsecond /tmp/b", "first a\nsecond b" },
        // Not paths: addresses, rates, fractions, a lone slash.
        { "from https://example.org/models/ggml-base.bin", "from https://example.org/models/ggml-base.bin" },
        { "8000 kbit/s, 3/4 done, and / alone", "8000 kbit/s, 3/4 done, and / alone" },
        { "no path here", "no path here" },
    };
    // Compared as UTF-8, with the input printed on failure to tell which row it was.
    for (const auto& c : cases)
        EXPECT_EQ(pathsAsFileNames(QString::fromUtf8(c.text)).toStdString(), c.logged) << c.text;
}

}
