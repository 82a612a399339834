/*
 * Fetches a speech model over the network and puts it in place only once it is proven whole.
 * Chunks are written to a temporary file and hashed as they arrive, while a timer watches the
 * pace, both driven by a local event loop. A handler that finds a problem stores it in the shared
 * failure and aborts the reply, which ends the loop; the exception is thrown only afterwards,
 * outside Qt's signal handling.
 */
#include "platform/speech/SpeechModelFile.h"
#include "platform/logging/LogCategories.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <optional>

SpeechModelFile SpeechModelFile::whisperBase()
{
    // Size, checksum and address describe one and the same file and have to change together, or
    // the download is refused as damaged.
    return { QStringLiteral("ggml-base-q5_1.bin"), 59'707'625,
             QByteArrayLiteral("422f1ae452ade6f30a004d7e5c6a43195e4433bc370bf23fac9cc591f01a8898"),
             QUrl(QStringLiteral("https://huggingface.co/ggerganov/whisper.cpp/resolve/"
                                 "5359861c739e955e79d9a303bcbc70fb988958b1/ggml-base-q5_1.bin")) };
}

QString defaultSpeechModelFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/models");
}

void downloadSpeechModel(const SpeechModelFile& model, const QString& folder, const SpeechAssetRequest::Progress& progress,
                         const SpeechModelDownloadPace& pace)
{
    using Reason = SpeechModelUnavailable::Reason;
    const QString path = QDir(folder).filePath(model.fileName);
    qint64 received = 0;
    // Logs the failure and returns the exception instead of throwing it, so that the handlers
    // below can store it. The byte count is read at the time of the call.
    const auto fail = [&](Reason reason, const QString& detail) {
        qCWarning(speechLog).noquote() << "The speech model's download from" << model.url.toString() << "failed after"
                                       << received << "bytes:" << detail;
        return SpeechModelUnavailable(reason, path, model.url.toString(), detail);
    };
    qCInfo(speechLog).noquote() << "Downloading the speech model" << model.fileName << "from" << model.url.toString();
    if (!QDir().mkpath(folder))
        throw fail(Reason::notWritable, QStringLiteral("could not create the folder ") + folder);
    // Not committed, QSaveFile removes its temporary file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw fail(Reason::notWritable, file.errorString());

    QNetworkAccessManager network;
    QNetworkRequest request(model.url);
    // Redirects are followed, but not from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network.get(request);

    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Told only when the whole percent moves: each call reaches the window.
    int toldPercent = -1;
    std::optional<SpeechModelUnavailable> failure;
    QEventLoop loop;

    // Not a transfer timeout: that one starts again with every byte.
    qint64 receivedInWindow = 0;
    // With the default pace, 16384 bytes/s over 30000 ms make 491520 bytes for each window.
    const qint64 windowMinimum = pace.minimumBytesPerSecond * pace.window.count() / 1000;
    QTimer paceCheck;
    paceCheck.setInterval(pace.window);
    QObject::connect(&paceCheck, &QTimer::timeout, [&] {
        // Windows follow one another without overlap, and bytes beyond the minimum do not carry
        // over to the next.
        if (receivedInWindow >= windowMinimum) {
            receivedInWindow = 0;
            return;
        }
        paceCheck.stop();
        // The first failure is kept, as it is the cause of the abort.
        if (!failure)
            failure = fail(Reason::network, QStringLiteral("the download was slower than %1 KiB/s for %2 s")
                                                .arg(double(pace.minimumBytesPerSecond) / 1024.0)
                                                .arg(double(pace.window.count()) / 1000.0));
        reply->abort();
    });
    paceCheck.start();

    QObject::connect(reply, &QNetworkReply::readyRead, [&] {
        const QByteArray chunk = reply->readAll();
        if (failure)
            return;
        received += chunk.size();
        receivedInWindow += chunk.size();
        // Checked before writing, so the file never grows past the expected size whatever the
        // server sends.
        if (received > model.size) {
            failure = fail(Reason::damaged, QStringLiteral("the server sent more than the model's size"));
        } else if (file.write(chunk) != chunk.size()) {
            failure = fail(Reason::notWritable, file.errorString());
        } else {
            hash.addData(chunk);
            // Multiplied before dividing, in 64 bits: of 59707625 bytes, the first 597076 are 0
            // percent and one more makes 1. Starting from -1, the first chunk is reported even at
            // 0.
            const int percent = int(100 * received / model.size);
            if (progress && percent != toldPercent) {
                toldPercent = percent;
                progress(static_cast<double>(received) / static_cast<double>(model.size));
            }
            return;
        }
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that had already finished would not signal again, and the loop would never end.
    if (!reply->isFinished())
        loop.exec();
    paceCheck.stop();
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    // The error and its text are copied first, because they belong to the reply.
    delete reply;

    // Looked at before the network error: an aborted reply also reports an error, which would hide
    // the real reason.
    if (failure)
        throw *failure;
    if (error != QNetworkReply::NoError)
        throw fail(Reason::network, errorText);
    if (received != model.size)
        throw fail(Reason::damaged,
                   QStringLiteral("received %1 of %2 bytes").arg(received).arg(model.size));
    if (hash.result().toHex() != model.sha256)
        throw fail(Reason::damaged, QStringLiteral("its SHA-256 checksum does not match"));
    // The rename comes last, so a file already at this path is replaced only by one whose size and
    // checksum were right.
    if (!file.commit())
        throw fail(Reason::notWritable, file.errorString());
    qCInfo(speechLog).noquote() << "The speech model's download from" << model.url.toString() << "ended:" << received
                                << "bytes, checksum right";
}
