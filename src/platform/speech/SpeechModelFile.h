#pragma once

#include "platform/SpeechRecognizer.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>

// A model file fetched on demand: where it comes from and what it must be.
struct SpeechModelFile {
    QString fileName;
    qint64 size = 0;
    QByteArray sha256; // lower-case hex
    QUrl url;

    // whisper.cpp's multilingual base model, 5-bit quantised, at a fixed
    // revision of its repository.
    static SpeechModelFile whisperBase();
};

// "<AppDataLocation>/models", e.g. ~/.local/share/Orvane/models.
QString defaultSpeechModelFolder();

// The slowest download still taken for a working one: at least this many
// bytes a second over each window, counted from the request. A server that
// trickles a byte now and then would otherwise keep the start waiting forever;
// at this pace the model takes about an hour at most.
struct SpeechModelDownloadPace {
    qint64 minimumBytesPerSecond = 16 * 1024;
    std::chrono::milliseconds window { 30'000 };
};

// Downloads the model into folder/fileName through a temporary file in the
// same folder, checks its size and SHA-256, and only then renames it into
// place; on any failure (a download slower than the pace among them) no file
// of it is left. Blocking, with its own event loop on the calling thread.
// Throws SpeechModelUnavailable.
void downloadSpeechModel(const SpeechModelFile& model, const QString& folder, const SpeechAssetRequest::Progress& progress,
                         const SpeechModelDownloadPace& pace = {});
