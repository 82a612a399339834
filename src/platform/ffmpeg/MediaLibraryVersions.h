#pragma once

#include <QString>

// The versions of FFmpeg and x265 this process runs with, for the log.
QString mediaLibraryVersions();
