#pragma once

#include "platform/SpeechLocale.h"

#include <QList>
#include <QString>

// A speech language that whisper handles well: its language code for whisper
// and, for Chinese, the OpenCC conversion that gives the locale's script
// (whisper writes either script, whatever it is asked for).
struct WhisperLocale {
    SpeechLocale locale;
    QString language;
    QString scriptConversion; // an OpenCC configuration; empty when none

    static const QList<WhisperLocale>& all();
    static const WhisperLocale* find(const SpeechLocale& locale);
};

// Converts text between Chinese scripts with one OpenCC configuration. Not
// thread-safe: one per session.
class ScriptConverter {
public:
    // Throws PlatformError when the configuration cannot be loaded.
    explicit ScriptConverter(const QString& configuration);
    ~ScriptConverter();
    ScriptConverter(const ScriptConverter&) = delete;
    ScriptConverter& operator=(const ScriptConverter&) = delete;

    QString convert(const QString& text) const;

private:
    void* m_handle;
};
