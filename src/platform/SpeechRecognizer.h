#pragma once

#include "platform/SpeechAudio.h"
#include "platform/SpeechInputStream.h"
#include "platform/SpeechLocale.h"
#include "platform/SpeechResult.h"

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// A language's model could not be put on this computer. Nothing of a failed
// download is left behind; a file in place that cannot be loaded (unreadable)
// is set aside by the one who tries to load it; the model can also be put at
// path by hand.
class SpeechModelUnavailable : public std::exception {
public:
    enum class Reason { network, // no connection, refused, an HTTP error, broken off
                        damaged, // the bytes received are not the model
                        notWritable, // the file could not be written
                        unreadable }; // the file in place is not a model the recogniser can load

    SpeechModelUnavailable(Reason reason, QString path, QString url, QString detail)
        : m_reason(reason)
        , m_path(std::move(path))
        , m_url(std::move(url))
        , m_detail(std::move(detail))
        , m_what(("speech model " + m_path + " unavailable: " + m_detail).toStdString())
    {
    }

    Reason reason() const { return m_reason; }
    const QString& path() const { return m_path; }
    const QString& url() const { return m_url; }
    const QString& detail() const { return m_detail; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    Reason m_reason;
    QString m_path;
    QString m_url;
    QString m_detail;
    std::string m_what;
};

// What must happen before a language's model can be used.
class SpeechAssetRequest {
public:
    using Progress = std::function<void(double fraction)>;

    virtual ~SpeechAssetRequest() = default;
    // Blocking; reports the part done from 0 to 1 on the calling thread; throws
    // SpeechModelUnavailable when the model cannot be made available.
    virtual void downloadAndInstall(Progress progress) = 0;
};

// One analysis session: timed audio in, live and final results out. Each call
// may block and is made from a worker thread, never the GUI thread.
class SpeechAnalyzer {
public:
    virtual ~SpeechAnalyzer() = default;

    // The format closest to the one offered that the analyzer takes; none when
    // it takes no PCM at all.
    virtual std::optional<SpeechAudioFormat> bestAvailableAudioFormat(SpeechAudioFormat considering) = 0;
    // Loads the model; throws.
    virtual void prepareToAnalyze(SpeechAudioFormat format) = 0;
    // Consumes the stream until it finishes; returns the end time of the audio
    // consumed, none when there is none to give. Throws on failure.
    virtual std::optional<MediaTime> analyzeSequence(std::shared_ptr<SpeechInputStream> stream) = 0;
    // Turns what is still being recognised up to that time into final results,
    // then ends the results. Throws on failure.
    virtual void finalizeAndFinish(MediaTime through) = 0;
    // Ends everything at once: unblocks the other calls and ends the results.
    // Safe from any thread, never blocks.
    virtual void cancelAndFinishNow() = 0;

    // Waits for the next result; nothing once the results end; throws when they
    // end with an error.
    virtual std::optional<SpeechResult> nextResult() = 0;
};

// A speech recogniser: its languages, their models and its sessions.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;

    virtual bool isAvailable() const = 0;
    virtual QList<SpeechLocale> supportedLocales() const = 0;
    // The supported locale meant by a request: the same identifier, or the one
    // region of a bare language.
    virtual std::optional<SpeechLocale> supportedLocale(const SpeechLocale& equivalentTo) const = 0;
    // Null when the locale's model is already installed.
    virtual std::unique_ptr<SpeechAssetRequest> assetInstallationRequest(const SpeechLocale& locale) const = 0;
    // Moves the locale's installed model, which could not be loaded, out of
    // the way, so that assetInstallationRequest() fetches it anew. False when
    // it could not be moved: it then stays as it is.
    virtual bool setAsideUnloadableModel(const SpeechLocale& locale) = 0;
    // A new session for a supported locale, with live results and word times.
    virtual std::shared_ptr<SpeechAnalyzer> makeAnalyzer(const SpeechLocale& locale) = 0;
};

// The supported locale a request means, from a list of supported ones:
// the same identifier (ignoring case and "_" for "-"), else for a bare
// language the one supported region of it.
std::optional<SpeechLocale> matchSpeechLocale(const QList<SpeechLocale>& supported, const SpeechLocale& request);
