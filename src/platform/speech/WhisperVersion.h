#pragma once

#include <QString>

// The version of whisper.cpp this process runs with, for the log.
QString whisperVersion();
