/*
 * Builds the messages for capture failures and recording problems in Chinese, English and
 * Japanese. An exception goes through mapped() to become a CaptureError, whose text() combines a
 * sentence chosen by its kind with the payload; errorDescription() then picks one language and
 * loggedText() the English. The CaptureTexts functions give phrases that can serve as such
 * payloads, as well as titles for what can be recorded. Problems met while recording take a
 * separate path: recordingProblemLine() words each one, and the two functions at the end put those
 * lines under a heading. Nothing here keeps state between calls.
 */
#include "engine/CaptureError.h"

#include "platform/PlatformError.h"
#include "platform/threading/MediaClock.h"

#include <QStringList>

#include <algorithm>

namespace {

// The order zh, en, ja is the field order of VKText as it is brace-initialised throughout. Swapped
// arguments would still compile and show a text in the wrong language. The literals hold non-ASCII
// characters, so their bytes must reach fromUtf8 as UTF-8.
VKText fixed(const char* zh, const char* en, const char* ja)
{
    return { QString::fromUtf8(zh), QString::fromUtf8(en), QString::fromUtf8(ja) };
}

// The detail comes as a VKText, so that a translated detail can follow the prefix of its own
// language. A caller that has only one untranslated string wraps it with CaptureError::detail()
// first, as folderFailed() does. The prefixes bring their own colon and spacing.
VKText withPrefix(const char* zh, const char* en, const char* ja, const VKText& detail)
{
    return VKText::prefixed(fixed(zh, en, ja), detail);
}

}

// Rethrows the stored exception so that the handlers can sort it by type. The pointer must hold an
// exception, because std::rethrow_exception requires a non-null one. Handlers are tried from top
// to bottom, so the specific types have to stay above std::exception and the catch-all last.
CaptureError CaptureError::mapped(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CaptureError& captureError) {
        return captureError;
    } catch (const PlatformError& platformError) {
        // Both domain and code must match. The same code number from another domain means
        // something else and falls through to the general streamFailed below.
        if (platformError.domain() == CaptureStreamErrors::domain
            && platformError.code() == CaptureStreamErrors::userDeclined)
            return screenPermission();
        if (platformError.domain() == CaptureStreamErrors::domain
            && platformError.code() == CaptureStreamErrors::userCancelled)
            return screenChoiceCancelled();
        // Still a streamFailed, but its detail is worded per language and adds how to start the
        // server, where the general case repeats the platform's description three times.
        if (platformError.domain() == CaptureStreamErrors::domain
            && platformError.code() == CaptureStreamErrors::soundServerUnreachable)
            return streamFailed(CaptureTexts::soundServerUnreachable(platformError.description()));
        return streamFailed(detail(platformError.description()));
    } catch (const std::exception& other) {
        return streamFailed(detail(QString::fromUtf8(other.what())));
    } catch (...) {
        return streamFailed(detail(QStringLiteral("Unknown error")));
    }
}

// The payload lands inside or behind the sentence of its kind, language by language. For example,
// cameraFailed("Desk", cameraNotFound()) reads in English: Camera "Desk" is not available: This
// camera was not found. The kinds answered with fixed() ignore the payload.
VKText CaptureError::text() const
{
    const VKText& p = m_payload;
    switch (m_kind) {
    case Kind::targetNotFound:
        return { QStringLiteral("找不到要錄的畫面「") + p.zh + QStringLiteral("」，視窗可能已經關閉，請重新選擇。"),
                 QStringLiteral("Could not find \"") + p.en + QStringLiteral("\". The window may have been closed. Choose a source again."),
                 QStringLiteral("収録対象「") + p.ja + QStringLiteral("」が見つかりません。ウインドウが閉じられた可能性があります。もう一度選択してください。") };
    case Kind::writerFailed:
        return withPrefix("影片檔寫入失敗：", "Could not write the video file: ", "ビデオファイルの書き込みに失敗しました：", p);
    case Kind::audioFileFailed:
        // The two wordings differ in what they promise about the video, so m_videoSaved must be
        // false when the movie was cut short too. It is true unless the creator of the error said
        // otherwise.
        if (!m_videoSaved)
            return withPrefix("聲音檔寫入失敗（影片檔也沒有完整存檔）：",
                              "Could not write the audio file (the video file was not saved completely either): ",
                              "オーディオファイルの書き込みに失敗しました（ビデオファイルも完全には保存されていません）：", p);
        return withPrefix("聲音檔寫入失敗（影片已存檔）：", "Could not write the audio file (the video was saved): ",
                          "オーディオファイルの書き込みに失敗しました（ビデオは保存済み）：", p);
    case Kind::streamFailed:
        return withPrefix("畫面或聲音擷取失敗：", "Screen or audio capture failed: ", "画面または音声の取り込みに失敗しました：", p);
    case Kind::cameraFailed:
        return { QStringLiteral("攝影機「") + m_cameraName + QStringLiteral("」無法使用：") + p.zh,
                 QStringLiteral("Camera \"") + m_cameraName + QStringLiteral("\" is not available: ") + p.en,
                 QStringLiteral("カメラ「") + m_cameraName + QStringLiteral("」を使用できません：") + p.ja };
    case Kind::cameraFileFailed:
        // These prefixes end in a newline instead of a space, so the detail starts on a line of
        // its own and may itself run over several lines.
        return withPrefix("攝影機檔沒有完整存檔（畫面與聲音已存檔）：\n",
                          "A camera file was not saved completely (screen and audio were saved):\n",
                          "カメラのファイルが正しく保存されませんでした（画面と音声は保存済み）：\n", p);
    // The permission texts keep their first sentence; the directions are the
    // ones that hold on a Linux desktop.
    case Kind::screenPermission:
        return fixed("沒有螢幕錄製權限。在 Wayland 工作階段中，Orvane 要透過桌面的螢幕分享入口（xdg-desktop-portal）錄製螢幕：請安裝 xdg-desktop-portal 和您桌面的後端（例如 GNOME 的 xdg-desktop-portal-gnome、KDE 的 xdg-desktop-portal-kde），然後重新登入。",
                     "Screen recording permission is not granted. In a Wayland session Orvane records the screen through the desktop's screen-cast portal: install xdg-desktop-portal and your desktop's backend (such as xdg-desktop-portal-gnome for GNOME or xdg-desktop-portal-kde for KDE), then log in again.",
                     "画面収録が許可されていません。Wayland セッションでは、デスクトップの画面共有ポータル（xdg-desktop-portal）を通じて画面を収録します。xdg-desktop-portal とお使いのデスクトップのバックエンド（GNOME は xdg-desktop-portal-gnome、KDE は xdg-desktop-portal-kde など）をインストールしてから、ログインし直してください。");
    case Kind::microphonePermission:
        return fixed("沒有麥克風權限。請確認音訊伺服器（PulseAudio 或 PipeWire）正在執行，而且 Orvane 可以連線。",
                     "Microphone permission is not granted. Make sure the sound server (PulseAudio or PipeWire) is running and Orvane can connect to it.",
                     "マイクが許可されていません。サウンドサーバー（PulseAudio または PipeWire）が動作していて、Orvane から接続できることを確認してください。");
    case Kind::noDisplay:
        return fixed("找不到可以錄製的螢幕。", "No display is available for recording.", "収録できるディスプレイが見つかりません。");
    case Kind::noVideoFrames:
        return fixed("沒有收到任何畫面，影片沒有存檔。", "No video frames were received, so the video was not saved.",
                     "映像を受信できなかったため、ビデオは保存されていません。");
    case Kind::notRecording:
        return fixed("目前沒有在錄影。", "Not recording.", "収録していません。");
    case Kind::alreadyRecording:
        return fixed("已經在錄影中。", "Already recording.", "すでに収録中です。");
    case Kind::cameraPermission:
        return fixed("沒有相機權限。請確認您的使用者帳號可以開啟攝影機裝置（通常要加入 video 群組），然後重新登入。",
                     "Camera permission is not granted. Make sure your user may open the camera device, usually as a member of the video group, then log in again.",
                     "カメラが許可されていません。ユーザーがカメラデバイスを開けることを確認してください（通常は video グループへの参加が必要です）。その後、ログインし直してください。");
    case Kind::screenChoiceCancelled:
        return fixed("已在桌面的對話框中取消分享畫面，所以沒有開始錄影。",
                     "Screen sharing was cancelled in the desktop's dialog, so the recording did not start.",
                     "デスクトップのダイアログで画面の共有がキャンセルされたため、収録を開始しませんでした。");
    }
    // Reached only by a value outside the enumerators, since each Kind has a case that returns.
    // The switch has no default, which lets a compiler warn when a new Kind is added without a
    // text.
    return {};
}

QString CaptureError::errorDescription() const
{
    return text().in(VKLanguages::current());
}

QString CaptureError::loggedText() const
{
    // Only targetNotFound carries a title that must stay out of the log; the other kinds are
    // logged in English with their payload as it is.
    if (m_kind != Kind::targetNotFound)
        return text().en;
    // Builds a second error with the id in the place of the title and takes its text, so the
    // wording stays the same as on screen. With the id "42" the log reads: Could not find "42".
    // The window may have been closed. Choose a source again. Calling text() here, not
    // loggedText(), keeps this from recursing.
    return targetNotFound(detail(m_targetID), m_targetID).text().en;
}

namespace CaptureTexts {

// This and the other short failure details below have no closing full stop, because text() can
// place them behind a colon.
VKText cameraInputFailed()
{
    return fixed("無法加入攝影機輸入", "Could not add the camera input", "カメラ入力を追加できませんでした");
}

VKText cameraOutputFailed()
{
    return fixed("無法加入攝影機輸出", "Could not add the camera output", "カメラ出力を追加できませんでした");
}

VKText cameraNotFound()
{
    return fixed("找不到這台攝影機", "This camera was not found", "このカメラが見つかりません");
}

VKText folderFailed(const QString& description)
{
    return withPrefix("無法建立資料夾：", "Could not create the folder: ", "フォルダを作成できませんでした：",
                      CaptureError::detail(description));
}

VKText videoTrackFailed()
{
    return fixed("無法加入影像軌", "Could not add the video track", "ビデオトラックを追加できませんでした");
}

VKText writeStartFailed()
{
    return fixed("無法開始寫檔", "Could not start writing the file", "書き込みを開始できませんでした");
}

VKText writerStateUnexpected()
{
    return fixed("寫檔狀態異常", "Unexpected file writer state", "書き込み状態が異常です");
}

VKText writeFinishFailed()
{
    return fixed("無法完成寫檔", "Could not finish writing the file", "書き込みを完了できませんでした");
}

VKText soundServerUnreachable(const QString& description)
{
    // Here the description comes first and the advice follows, so withPrefix() does not fit. The
    // literals open with the full stop that ends the description, which should therefore arrive
    // without one: "Connection refused" becomes "Connection refused. Start the sound server: ...".
    return { description + QStringLiteral("。請啟動音訊伺服器：使用 PipeWire 時是 pipewire-pulse（systemctl --user start pipewire-pulse），否則是 PulseAudio（pulseaudio --start），然後再試一次。"),
             description + QStringLiteral(". Start the sound server: pipewire-pulse where PipeWire runs (systemctl --user start pipewire-pulse), otherwise PulseAudio (pulseaudio --start), then try again."),
             description + QStringLiteral("。サウンドサーバーを起動してください：PipeWire では pipewire-pulse（systemctl --user start pipewire-pulse）、それ以外では PulseAudio（pulseaudio --start）。その後、もう一度お試しください。") };
}

VKText audioStreamNotStarted()
{
    return fixed("聲音串流沒有啟動", "The audio stream did not start", "音声ストリームが開始されませんでした");
}

QString cameraLabel(const QString& name, int slot)
{
    // One string serves all three languages, full-width brackets included: the name "Desk" in slot
    // 2 gives "Desk（cam2）".
    return name + QStringLiteral("（cam") + QString::number(slot) + QStringLiteral("）");
}

VKText entireDisplay(const QString& number, const std::optional<QString>& name, const QString& size)
{
    // The number is used only when there is no name; a name that is present but empty is still
    // taken as the name. Number "2" without a name and size "1920×1080" gives "Entire Display:
    // Display 2 (1920×1080)".
    return { QStringLiteral("整個螢幕：") + name.value_or(QStringLiteral("螢幕 ") + number) + QStringLiteral("（") + size
                 + QStringLiteral("）"),
             QStringLiteral("Entire Display: ") + name.value_or(QStringLiteral("Display ") + number) + QStringLiteral(" (")
                 + size + QStringLiteral(")"),
             QStringLiteral("画面全体：") + name.value_or(QStringLiteral("ディスプレイ ") + number) + QStringLiteral("（")
                 + size + QStringLiteral("）") };
}

VKText desktopDialog()
{
    return fixed("螢幕或視窗（在桌面的對話框中選擇）", "Screen or window (chosen in the desktop's dialog)",
                 "画面またはウインドウ（デスクトップのダイアログで選択）");
}

// Unlike the short details above, these are full sentences that can stand alone.
VKText keptChoiceLost(bool window)
{
    if (window)
        return fixed("之前選的視窗已經不在了，請在桌面的對話框中重新選擇。",
                     "The window chosen before is gone. Choose again in the desktop's dialog.",
                     "前回選んだウインドウはもうありません。デスクトップのダイアログで選び直してください。");
    return fixed("之前選的螢幕無法使用，請在桌面的對話框中重新選擇。",
                 "The screen chosen before is not available. Choose again in the desktop's dialog.",
                 "前回選んだ画面は使えません。デスクトップのダイアログで選び直してください。");
}

VKText earlierDesktopChoice(bool window, const QString& size)
{
    if (window)
        return { QStringLiteral("之前選的視窗（") + size + QStringLiteral("）"),
                 QStringLiteral("Window chosen before (") + size + QStringLiteral(")"),
                 QStringLiteral("前回選んだウインドウ（") + size + QStringLiteral("）") };
    return { QStringLiteral("之前選的螢幕（") + size + QStringLiteral("）"),
             QStringLiteral("Screen chosen before (") + size + QStringLiteral(")"),
             QStringLiteral("前回選んだ画面（") + size + QStringLiteral("）") };
}

}

namespace {

// The time from time zero as m:ss, or h:mm:ss from one hour on.
QString timeInRecording(int64_t position, int64_t t0)
{
    // Positions count audio samples, so the difference divided by the sample rate is whole
    // seconds, rounded down. A position before t0 is shown as 0:00 instead of a negative time.
    const int64_t seconds = std::max<int64_t>(0, position - t0) / audioSampleRate;
    const auto two = [](int64_t n) { return QString::number(n).rightJustified(2, u'0'); };
    // 125 seconds take the short form, 2:05. 3725 seconds take the long one: 3725 / 3600 = 1, 3725
    // / 60 % 60 = 2 and 3725 % 60 = 5 give 1:02:05. The leading part is never padded.
    if (seconds >= 3600)
        return QString::number(seconds / 3600) + u':' + two(seconds / 60 % 60) + u':' + two(seconds % 60);
    return QString::number(seconds / 60) + u':' + two(seconds % 60);
}

}

VKText recordingProblemLine(const RecordingProblem& p, int64_t t0)
{
    const QString at = timeInRecording(p.position, t0);
    // Empty when the source did not come back; only the branch that has checked restoredAt uses
    // it.
    const QString back = p.restoredAt ? timeInRecording(*p.restoredAt, t0) : QString();
    const QString camera = CaptureTexts::cameraLabel(p.cameraName, p.slot);
    // The screen's movie, or a camera's.
    const VKText movie = p.cameraName.isEmpty()
        ? VKText { QStringLiteral("影片檔"), QStringLiteral("The video file"), QStringLiteral("ビデオファイル") }
        : VKText { QStringLiteral("攝影機 %1 的影片檔").arg(camera), QStringLiteral("The video file of camera %1").arg(camera),
                   QStringLiteral("カメラ %1 のビデオファイル").arg(camera) };
    // Filled by the cases that end in break, and given its time after the switch. A kind added
    // without a case would leave it empty, so the result would be little more than the time.
    VKText line;
    switch (p.kind) {
    case RecordingProblem::Kind::systemAudioLost:
    case RecordingProblem::Kind::microphoneLost: {
        const VKText source = p.kind == RecordingProblem::Kind::systemAudioLost
            ? VKText { QStringLiteral("系統聲音"), QStringLiteral("The system audio"), QStringLiteral("システム音声") }
            : VKText { QStringLiteral("麥克風"), QStringLiteral("The microphone"), QStringLiteral("マイク") };
        // The time in front of the line is when the source was lost, the one inside it when it
        // returned. Lost at 65 seconds and back at 70 reads "1:05 The microphone stopped; it came
        // back at 1:10."
        line = p.restoredAt ? VKText { source.zh + QStringLiteral("中斷，%1 恢復。").arg(back),
                                       source.en + QStringLiteral(" stopped; it came back at %1.").arg(back),
                                       source.ja + QStringLiteral("が途切れ、%1 に復帰しました。").arg(back) }
                            : VKText { source.zh + QStringLiteral("中斷，沒有恢復。"),
                                       source.en + QStringLiteral(" stopped and did not come back."),
                                       source.ja + QStringLiteral("が途切れ、復帰しませんでした。") };
        break;
    }
    case RecordingProblem::Kind::cameraGone:
        line = { QStringLiteral("攝影機 %1 中斷，之後檔案停在最後一個畫面。").arg(camera),
                 QStringLiteral("Camera %1 was disconnected; its file shows its last picture from then on.").arg(camera),
                 QStringLiteral("カメラ %1 が切断されました。ファイルはそれ以降、最後の映像のままです。").arg(camera) };
        break;
    case RecordingProblem::Kind::screenStopped:
        line = { QStringLiteral("畫面擷取停止：%1。之後影片停在最後一個畫面，聲音繼續錄製。").arg(p.detail),
                 QStringLiteral("The screen capture stopped: %1. The video shows its last picture from then on; the sound went on.").arg(p.detail),
                 QStringLiteral("画面の取り込みが停止しました：%1。映像はそれ以降、最後の画面のままで、音声は収録を続けました。").arg(p.detail) };
        break;
    case RecordingProblem::Kind::writerFailed:
        // arg() applies to the literal alone, not to the joined string, so a "%1" inside a
        // camera's name in movie is left as it is.
        line = { movie.zh + QStringLiteral("無法繼續寫入，保留之前寫入的部分：%1").arg(p.detail),
                 movie.en + QStringLiteral(" could not be written any further; it keeps what was written before: %1").arg(p.detail),
                 movie.ja + QStringLiteral("にこれ以上書き込めませんでした。それまでに書き込んだ分は残してあります：%1").arg(p.detail) };
        break;
    case RecordingProblem::Kind::audioFileFailed:
        line = { QStringLiteral("聲音檔無法繼續寫入，保留之前寫入的部分：%1").arg(p.detail),
                 QStringLiteral("An audio file could not be written any further; it keeps what was written before: %1").arg(p.detail),
                 QStringLiteral("オーディオファイルにこれ以上書き込めませんでした。それまでに書き込んだ分は残してあります：%1").arg(p.detail) };
        break;
    case RecordingProblem::Kind::regularCopyFailed:
        line = { movie.zh + QStringLiteral("無法轉成一般格式，保留為錄製時的防當機格式，仍可播放：%1").arg(p.detail),
                 movie.en + QStringLiteral(" could not be made regular; it is kept in its crash-safe recording layout and "
                                           "plays as it is: %1")
                                .arg(p.detail),
                 movie.ja + QStringLiteral("を通常の形式にできませんでした。収録時のクラッシュに強い形式のまま残してあり、"
                                           "そのまま再生できます：%1")
                                .arg(p.detail) };
        break;
    case RecordingProblem::Kind::screenFramesLeftOut: {
        const QString left = QString::number(p.leftOutFrames);
        const QString of = QString::number(p.capturedFrames);
        // Returns past the common ending, so this line carries no time. Chinese and Japanese name
        // the total first and English the missing frames, hence the different argument order: 30
        // left out of 1800 is arg("1800", "30") there and arg("30", "1800") in English. Passing
        // both in one call also fills both markers in a single pass.
        return { QStringLiteral("影片少了 %1 格畫面中的 %2 格：畫面編碼的速度跟不上。").arg(of, left),
                 QStringLiteral("The video is missing %1 of its %2 frames: the screen could not be encoded fast enough.").arg(left, of),
                 QStringLiteral("映像の %1 フレームのうち %2 フレームが欠けています：画面のエンコードが追いつきませんでした。").arg(of, left) };
    }
    }
    return { at + u' ' + line.zh, at + u' ' + line.en, at + u' ' + line.ja };
}

namespace {

// Keeps the order of the list, so the caller must supply the problems in the order they happened.
// The heading has to end in a newline for the first problem to start on its own line.
VKText problemLines(const VKText& heading, const std::vector<RecordingProblem>& problems, int64_t t0)
{
    QList<VKText> lines;
    for (const RecordingProblem& problem : problems)
        lines << recordingProblemLine(problem, t0);
    return VKText::prefixed(heading, VKText::lines(lines));
}

}

std::optional<VKText> recordingProblemsWarning(const std::vector<RecordingProblem>& problems, int64_t t0)
{
    // An empty result tells the caller that there is nothing to warn about, so no heading appears
    // without problems beneath it.
    if (problems.empty())
        return std::nullopt;
    return problemLines(fixed("錄影期間發生問題（已存的檔案都保留）：\n",
                              "Problems during the recording (the files that were saved are kept):\n",
                              "収録中に問題が発生しました（保存されたファイルは残してあります）：\n"),
                        problems, t0);
}

// Has no check for an empty list and would then still return the heading, so it is meant to be
// called once there is at least one problem.
VKText recordingProblemsSoFar(const std::vector<RecordingProblem>& problems, int64_t t0)
{
    return problemLines(fixed("錄影中發生問題（還能寫入的部分繼續錄製）：\n",
                              "Problems while recording (what can still be written goes on being recorded):\n",
                              "収録中に問題が発生しました（書き込める分は収録を続けています）：\n"),
                        problems, t0);
}
