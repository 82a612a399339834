/*
 * Turns the UTF-8 string of whisper_version() from whisper.cpp into a QString.
 */
#include "platform/speech/WhisperVersion.h"

#include <whisper.h>

QString whisperVersion()
{
    return QString::fromUtf8(whisper_version());
}
