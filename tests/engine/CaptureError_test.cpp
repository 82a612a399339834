/*
 * Checks the wording that the user and the log get for capture failures, in Chinese, English and
 * Japanese. Errors are built through the static functions of CaptureError or mapped from other
 * exceptions, and their texts are compared whole with literals, so a changed word or punctuation
 * mark fails a test. text() carries all three languages at once, while errorDescription() and
 * what() follow the language saved through VKLanguages, which is state outside the error object.
 * The last test turns lists of RecordingProblem into finished multi-line messages.
 */
#include "engine/CaptureError.h"
#include "platform/PlatformError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The three words differ, so a message that puts the detail of one language into the text of
// another fails its comparison.
const VKText detail { QStringLiteral("細節"), QStringLiteral("detail"), QStringLiteral("詳細") };

// A row gives the error first, then its complete texts in the order Chinese, English, Japanese.
// Swapping two texts still compiles, because all three are plain char pointers.
struct Case {
    CaptureError error;
    const char* zh;
    const char* en;
    const char* ja;
};

}

// Changing a message means changing its row here in all three languages, and a new kind of error
// is covered only once it has a row.
TEST(CaptureError, TextsOfEveryCaseInEveryLanguage)
{
    // The title varies by language too: the Chinese message must quote 視窗, the English one Window
    // and the Japanese one ウインドウ. The id window-7 passed with it appears in none of the three
    // texts.
    const VKText title { QStringLiteral("視窗"), QStringLiteral("Window"), QStringLiteral("ウインドウ") };
    // The two audioFileFailed rows differ in the second argument: left out, the message says the
    // video was saved; with false it says the video file was not saved completely either.
    // CaptureError::detail takes a single string, which then appears unchanged in all three
    // languages.
    const Case cases[] = {
        { CaptureError::targetNotFound(title, QStringLiteral("window-7")), "找不到要錄的畫面「視窗」，視窗可能已經關閉，請重新選擇。",
          "Could not find \"Window\". The window may have been closed. Choose a source again.",
          "収録対象「ウインドウ」が見つかりません。ウインドウが閉じられた可能性があります。もう一度選択してください。" },
        { CaptureError::writerFailed(detail), "影片檔寫入失敗：細節", "Could not write the video file: detail",
          "ビデオファイルの書き込みに失敗しました：詳細" },
        { CaptureError::audioFileFailed(detail), "聲音檔寫入失敗（影片已存檔）：細節",
          "Could not write the audio file (the video was saved): detail",
          "オーディオファイルの書き込みに失敗しました（ビデオは保存済み）：詳細" },
        { CaptureError::audioFileFailed(detail, false), "聲音檔寫入失敗（影片檔也沒有完整存檔）：細節",
          "Could not write the audio file (the video file was not saved completely either): detail",
          "オーディオファイルの書き込みに失敗しました（ビデオファイルも完全には保存されていません）：詳細" },
        { CaptureError::streamFailed(detail), "畫面或聲音擷取失敗：細節", "Screen or audio capture failed: detail",
          "画面または音声の取り込みに失敗しました：詳細" },
        { CaptureError::cameraFailed(QStringLiteral("Desk Cam"), CaptureError::detail(QStringLiteral("This camera was not found"))),
          "攝影機「Desk Cam」無法使用：This camera was not found",
          "Camera \"Desk Cam\" is not available: This camera was not found",
          "カメラ「Desk Cam」を使用できません：This camera was not found" },
        { CaptureError::cameraFileFailed(detail), "攝影機檔沒有完整存檔（畫面與聲音已存檔）：\n細節",
          "A camera file was not saved completely (screen and audio were saved):\ndetail",
          "カメラのファイルが正しく保存されませんでした（画面と音声は保存済み）：\n詳細" },
        { CaptureError::screenPermission(),
          "沒有螢幕錄製權限。在 Wayland 工作階段中，Orvane 要透過桌面的螢幕分享入口（xdg-desktop-portal）錄製螢幕：請安裝 xdg-desktop-portal 和您桌面的後端（例如 GNOME 的 xdg-desktop-portal-gnome、KDE 的 xdg-desktop-portal-kde），然後重新登入。",
          "Screen recording permission is not granted. In a Wayland session Orvane records the screen through the desktop's screen-cast portal: install xdg-desktop-portal and your desktop's backend (such as xdg-desktop-portal-gnome for GNOME or xdg-desktop-portal-kde for KDE), then log in again.",
          "画面収録が許可されていません。Wayland セッションでは、デスクトップの画面共有ポータル（xdg-desktop-portal）を通じて画面を収録します。xdg-desktop-portal とお使いのデスクトップのバックエンド（GNOME は xdg-desktop-portal-gnome、KDE は xdg-desktop-portal-kde など）をインストールしてから、ログインし直してください。" },
        { CaptureError::screenChoiceCancelled(), "已在桌面的對話框中取消分享畫面，所以沒有開始錄影。",
          "Screen sharing was cancelled in the desktop's dialog, so the recording did not start.",
          "デスクトップのダイアログで画面の共有がキャンセルされたため、収録を開始しませんでした。" },
        { CaptureError::microphonePermission(),
          "沒有麥克風權限。請確認音訊伺服器（PulseAudio 或 PipeWire）正在執行，而且 Orvane 可以連線。",
          "Microphone permission is not granted. Make sure the sound server (PulseAudio or PipeWire) is running and Orvane can connect to it.",
          "マイクが許可されていません。サウンドサーバー（PulseAudio または PipeWire）が動作していて、Orvane から接続できることを確認してください。" },
        { CaptureError::noDisplay(), "找不到可以錄製的螢幕。", "No display is available for recording.",
          "収録できるディスプレイが見つかりません。" },
        { CaptureError::noVideoFrames(), "沒有收到任何畫面，影片沒有存檔。",
          "No video frames were received, so the video was not saved.",
          "映像を受信できなかったため、ビデオは保存されていません。" },
        { CaptureError::notRecording(), "目前沒有在錄影。", "Not recording.", "収録していません。" },
        { CaptureError::alreadyRecording(), "已經在錄影中。", "Already recording.", "すでに収録中です。" },
        { CaptureError::cameraPermission(),
          "沒有相機權限。請確認您的使用者帳號可以開啟攝影機裝置（通常要加入 video 群組），然後重新登入。",
          "Camera permission is not granted. Make sure your user may open the camera device, usually as a member of the video group, then log in again.",
          "カメラが許可されていません。ユーザーがカメラデバイスを開けることを確認してください（通常は video グループへの参加が必要です）。その後、ログインし直してください。" },
    };
    for (const auto& c : cases) {
        const VKText text = c.error.text();
        EXPECT_EQ(text.zh, QString::fromUtf8(c.zh));
        EXPECT_EQ(text.en, QString::fromUtf8(c.en));
        EXPECT_EQ(text.ja, QString::fromUtf8(c.ja));
    }
    // Counts the characters of "Not recording.": 3 + 1 + 9 + 1 = 14. A stray blank or line break
    // at the end would make it longer.
    EXPECT_EQ(CaptureError::notRecording().text().en.size(), 14);
}

// One error object is kept while the saved language changes, so its description has to be chosen
// at the moment of reading; a text fixed at construction would stay English in the later checks.
TEST(CaptureError, DescriptionFollowsTheLanguageSavedWhenRead)
{
    VKLanguages::save(VKLanguage::english);
    const CaptureError error = CaptureError::alreadyRecording();
    EXPECT_EQ(error.errorDescription(), QStringLiteral("Already recording."));
    VKLanguages::save(VKLanguage::japanese);
    EXPECT_EQ(error.errorDescription(), QStringLiteral("すでに収録中です。"));
    EXPECT_STREQ(error.what(), "すでに収録中です。");
    VKLanguages::save(VKLanguage::chinese);
    EXPECT_EQ(error.errorDescription(), QStringLiteral("已經在錄影中。"));
    // Through an exception_ptr the error must keep its concrete type, so that all three languages
    // come back; what() would carry just the one saved.
    EXPECT_EQ(VKText::fromError(std::make_exception_ptr(error)), error.text());
}

// The log names a window by its target's id; every other error as it is shown.
TEST(CaptureError, TheLoggedTextOfAMissingWindowHasItsIdForItsTitle)
{
    const VKText title { QStringLiteral("私人帳單"), QStringLiteral("Private bank statement"), QStringLiteral("明細") };
    const auto missing = std::make_exception_ptr(CaptureError::targetNotFound(title, QStringLiteral("window-4194311")));
    // The same sentence as the English user text, with the id in the place of the title. No
    // language is set in this test, and the expected log text is English.
    EXPECT_EQ(loggedErrorText(missing),
              QStringLiteral("Could not find \"window-4194311\". The window may have been closed. Choose a source again."));
    EXPECT_TRUE(VKText::fromError(missing).en.contains(title.en)) << "shown to the user with its title";
    EXPECT_EQ(loggedErrorText(std::make_exception_ptr(CaptureError::noDisplay())), CaptureError::noDisplay().text().en);
    // A standard exception has no translations, so its what() text is logged as it stands.
    EXPECT_EQ(loggedErrorText(std::make_exception_ptr(std::runtime_error("Broken pipe"))), QStringLiteral("Broken pipe"));
}

// The exceptions tried here come back as a CaptureError by three paths: a CaptureError keeps its
// kind, a PlatformError is judged by its domain and code together, and a standard exception
// becomes streamFailed with its message as the detail.
TEST(CaptureError, MappingKeepsCaptureErrorsAndRecognisesRefusedAccess)
{
    const CaptureError kept = CaptureError::mapped(std::make_exception_ptr(CaptureError::noDisplay()));
    EXPECT_EQ(kept.kind(), CaptureError::Kind::noDisplay);

    const CaptureError denied = CaptureError::mapped(std::make_exception_ptr(
        PlatformError(CaptureStreamErrors::domain, CaptureStreamErrors::userDeclined, QStringLiteral("access denied"))));
    // A refusal and a cancelled dialog carry different codes and must stay apart: the first leads
    // to advice on installing the portal, the second just says that sharing was cancelled.
    EXPECT_EQ(denied.kind(), CaptureError::Kind::screenPermission);
    const CaptureError cancelled = CaptureError::mapped(std::make_exception_ptr(
        PlatformError(CaptureStreamErrors::domain, CaptureStreamErrors::userCancelled, QStringLiteral("cancelled"))));
    EXPECT_EQ(cancelled.kind(), CaptureError::Kind::screenChoiceCancelled);
    // The same code from another service is just a failure.
    const CaptureError elsewhere = CaptureError::mapped(std::make_exception_ptr(
        PlatformError(QStringLiteral("Orvane.Other"), CaptureStreamErrors::userDeclined, QStringLiteral("no"))));
    // The code alone is not enough: with another domain userDeclined gives streamFailed, so the
    // user is not sent to fix a screen permission over a failure elsewhere.
    EXPECT_EQ(elsewhere.kind(), CaptureError::Kind::streamFailed);
    EXPECT_EQ(elsewhere.text().en, QStringLiteral("Screen or audio capture failed: no"));

    const CaptureError other = CaptureError::mapped(std::make_exception_ptr(std::runtime_error("Broken pipe")));
    EXPECT_EQ(other.kind(), CaptureError::Kind::streamFailed);
    const VKText text = other.text();
    EXPECT_EQ(text.zh, QStringLiteral("畫面或聲音擷取失敗：Broken pipe"));
    EXPECT_EQ(text.en, QStringLiteral("Screen or audio capture failed: Broken pipe"));
    EXPECT_EQ(text.ja, QStringLiteral("画面または音声の取り込みに失敗しました：Broken pipe"));
}

// The lines keep the order of the list and are not sorted by time: the entry from before time zero
// stands last in the list and still prints last, as 0:00.
TEST(RecordingProblemsWarning, OneLinePerProblemWithItsTimeInEveryLanguage)
{
    // With no problems there is no message at all, not a bare heading, so the result has to be
    // tested before it is used.
    EXPECT_FALSE(recordingProblemsWarning({}, 0));

    const int64_t t0 = 1'000'000;
    // Converts seconds after the start to a position at 48,000 units a second, so at(12) is
    // 1,000,000 + 576,000 = 1,576,000. The start is not zero, which shows that times are counted
    // from t0.
    const auto at = [t0](double seconds) { return t0 + int64_t(seconds * 48'000); };
    // Lost at 4.2 s and back at 5.9 s prints as 0:04 and 0:05: the fraction is dropped, as
    // rounding would give 0:06. Setting restoredAt is what adds the time of recovery; the
    // microphone entries leave it unset and read as not having come back.
    RecordingProblem back { RecordingProblem::Kind::systemAudioLost, at(4.2) };
    back.restoredAt = at(5.9);
    // 75 s prints as 1:15, without an hour part. The name and the slot together make the label
    // Desk（cam2）.
    RecordingProblem camera { RecordingProblem::Kind::cameraGone, at(75) };
    camera.cameraName = QStringLiteral("Desk");
    camera.slot = 2;
    // A camera name changes whose file the line speaks of: this entry names camera Desk, while the
    // same kind at 3727 s, without a name, speaks of the video file. 3728 s is 1 h + 2 min + 8 s,
    // printed as 1:02:08.
    RecordingProblem cameraCopy { RecordingProblem::Kind::regularCopyFailed, at(3728), QStringLiteral("No space left on device") };
    cameraCopy.cameraName = QStringLiteral("Desk");
    cameraCopy.slot = 2;
    RecordingProblem cameraCut { RecordingProblem::Kind::writerFailed, at(3729), QStringLiteral("No space left on device") };
    cameraCut.cameraName = QStringLiteral("Desk");
    cameraCut.slot = 2;
    const std::vector<RecordingProblem> problems {
        back,
        { RecordingProblem::Kind::microphoneLost, at(12) },
        camera,
        { RecordingProblem::Kind::screenStopped, at(3725), QStringLiteral("The window was closed") },
        { RecordingProblem::Kind::writerFailed, at(3726), QStringLiteral("No space left on device") },
        { RecordingProblem::Kind::regularCopyFailed, at(3727), QStringLiteral("File too large") },
        cameraCopy,
        cameraCut,
        { RecordingProblem::Kind::audioFileFailed, at(3730), QStringLiteral("Recording mic.wav：No space left on device") },
        // Before time zero counts as its start.
        { RecordingProblem::Kind::microphoneLost, t0 - 480 },
    };
    const auto warning = recordingProblemsWarning(problems, t0);
    ASSERT_TRUE(warning);
    // The details of failed files end their lines with no full stop. The stopped screen capture
    // differs: its reason is followed by a full stop and a sentence on what went on. Line breaks
    // stand between lines and not after the last.
    EXPECT_EQ(warning->zh, QStringLiteral("錄影期間發生問題（已存的檔案都保留）：\n"
                                          "0:04 系統聲音中斷，0:05 恢復。\n"
                                          "0:12 麥克風中斷，沒有恢復。\n"
                                          "1:15 攝影機 Desk（cam2） 中斷，之後檔案停在最後一個畫面。\n"
                                          "1:02:05 畫面擷取停止：The window was closed。之後影片停在最後一個畫面，聲音繼續錄製。\n"
                                          "1:02:06 影片檔無法繼續寫入，保留之前寫入的部分：No space left on device\n"
                                          "1:02:07 影片檔無法轉成一般格式，保留為錄製時的防當機格式，仍可播放：File too large\n"
                                          "1:02:08 攝影機 Desk（cam2） 的影片檔無法轉成一般格式，保留為錄製時的防當機格式，仍可播放：No space left on device\n"
                                          "1:02:09 攝影機 Desk（cam2） 的影片檔無法繼續寫入，保留之前寫入的部分：No space left on device\n"
                                          "1:02:10 聲音檔無法繼續寫入，保留之前寫入的部分：Recording mic.wav：No space left on device\n"
                                          "0:00 麥克風中斷，沒有恢復。"));
    // The camera label keeps its full-width brackets in English too, and the detail for Recording
    // mic.wav is inserted exactly as given, full-width colon included.
    EXPECT_EQ(warning->en, QStringLiteral("Problems during the recording (the files that were saved are kept):\n"
                                          "0:04 The system audio stopped; it came back at 0:05.\n"
                                          "0:12 The microphone stopped and did not come back.\n"
                                          "1:15 Camera Desk（cam2） was disconnected; its file shows its last picture from then on.\n"
                                          "1:02:05 The screen capture stopped: The window was closed. The video shows its last picture from then on; the sound went on.\n"
                                          "1:02:06 The video file could not be written any further; it keeps what was written before: No space left on device\n"
                                          "1:02:07 The video file could not be made regular; it is kept in its crash-safe recording layout and plays as it is: File too large\n"
                                          "1:02:08 The video file of camera Desk（cam2） could not be made regular; it is kept in its crash-safe recording layout and plays as it is: No space left on device\n"
                                          "1:02:09 The video file of camera Desk（cam2） could not be written any further; it keeps what was written before: No space left on device\n"
                                          "1:02:10 An audio file could not be written any further; it keeps what was written before: Recording mic.wav：No space left on device\n"
                                          "0:00 The microphone stopped and did not come back."));
    // A recovery needs a whole sentence per language: Japanese and Chinese put 0:05 before the
    // verb, English puts it last.
    EXPECT_EQ(warning->ja, QStringLiteral("収録中に問題が発生しました（保存されたファイルは残してあります）：\n"
                                          "0:04 システム音声が途切れ、0:05 に復帰しました。\n"
                                          "0:12 マイクが途切れ、復帰しませんでした。\n"
                                          "1:15 カメラ Desk（cam2） が切断されました。ファイルはそれ以降、最後の映像のままです。\n"
                                          "1:02:05 画面の取り込みが停止しました：The window was closed。映像はそれ以降、最後の画面のままで、音声は収録を続けました。\n"
                                          "1:02:06 ビデオファイルにこれ以上書き込めませんでした。それまでに書き込んだ分は残してあります：No space left on device\n"
                                          "1:02:07 ビデオファイルを通常の形式にできませんでした。収録時のクラッシュに強い形式のまま残してあり、そのまま再生できます：File too large\n"
                                          "1:02:08 カメラ Desk（cam2） のビデオファイルを通常の形式にできませんでした。収録時のクラッシュに強い形式のまま残してあり、そのまま再生できます：No space left on device\n"
                                          "1:02:09 カメラ Desk（cam2） のビデオファイルにこれ以上書き込めませんでした。それまでに書き込んだ分は残してあります：No space left on device\n"
                                          "1:02:10 オーディオファイルにこれ以上書き込めませんでした。それまでに書き込んだ分は残してあります：Recording mic.wav：No space left on device\n"
                                          "0:00 マイクが途切れ、復帰しませんでした。"));

    // While the recording runs, the same lines under a heading that says it goes on.
    const VKText soFar = recordingProblemsSoFar({ { RecordingProblem::Kind::writerFailed, at(8), QStringLiteral("No space left on device") } }, t0);
    // The line has the same wording as the one at 1:02:06 above; its time comes from 8 s, or
    // 384,000 units after t0.
    EXPECT_EQ(soFar.zh, QStringLiteral("錄影中發生問題（還能寫入的部分繼續錄製）：\n0:08 影片檔無法繼續寫入，保留之前寫入的部分：No space left on device"));
    EXPECT_EQ(soFar.en, QStringLiteral("Problems while recording (what can still be written goes on being recorded):\n"
                                       "0:08 The video file could not be written any further; it keeps what was written before: No space left on device"));
    EXPECT_EQ(soFar.ja, QStringLiteral("収録中に問題が発生しました（書き込める分は収録を続けています）：\n"
                                       "0:08 ビデオファイルにこれ以上書き込めませんでした。それまでに書き込んだ分は残してあります：No space left on device"));
}
