/*
 * Builds the messages shown to the user, each as one value holding Traditional Chinese, English
 * and Japanese text. The three are told apart by position alone, so every message must keep that
 * order. Numbers are formatted once and placed in all three texts. Messages named as prefixes end
 * in a colon, ready for a detail to follow; the others are whole sentences.
 */
#include "services/ClaudeTranslationError.h"

namespace ClaudeTexts {

namespace {
// Whole seconds, the fraction cut off.
QString wholeSeconds(double seconds)
{
    // The cast cuts towards zero: 12.9 gives "12" and 0.5 gives "0".
    return QString::number(qint64(seconds));
}
}

VKText notSignedIn()
{
    return { QStringLiteral("Claude Code 尚未登入。請在終端機執行 claude，用你的 Claude 訂閱帳號登入後再試。"),
             QStringLiteral("Claude Code is not signed in. Run claude in a terminal, sign in with your Claude subscription account, then try again."),
             QStringLiteral("Claude Code にサインインしていません。ターミナルで claude を実行し、Claude のサブスクリプションアカウントでサインインしてから、もう一度お試しください。") };
}

VKText runTimedOut(double seconds)
{
    const QString n = wholeSeconds(seconds);
    return { QStringLiteral("Claude Code 沒有在 ") + n + QStringLiteral(" 秒內回應，已中止。"),
             QStringLiteral("Claude Code did not respond within ") + n + QStringLiteral(" seconds and was stopped."),
             QStringLiteral("Claude Code が ") + n + QStringLiteral(" 秒以内に応答しなかったため、中止しました。") };
}

// runOnce uses this only for a non-zero status with no output, so there is no text from the child
// to show instead.
VKText exitCode(int status)
{
    const QString s = QString::number(status);
    return { QStringLiteral("Claude Code 執行失敗（結束碼 ") + s + QStringLiteral("）。"),
             QStringLiteral("Claude Code failed (exit code ") + s + QStringLiteral(")."),
             QStringLiteral("Claude Code の実行に失敗しました（終了コード ") + s + QStringLiteral("）。") };
}

VKText sendFailed()
{
    return { QStringLiteral("無法把句子送給 Claude Code（程序可能已結束）。"),
             QStringLiteral("Could not send the sentence to Claude Code (the process may have ended)."),
             QStringLiteral("Claude Code に文を送れませんでした（プロセスが終了した可能性があります）。") };
}

// For a request that was already waiting when the reader was finished, which includes closing the
// session.
VKText endedUnexpectedly()
{
    return { QStringLiteral("Claude Code 程序意外結束。"),
             QStringLiteral("The Claude Code process ended unexpectedly."),
             QStringLiteral("Claude Code のプロセスが予期せず終了しました。") };
}

// For a request made after the end, once no queued result is left to serve it.
VKText hasEnded()
{
    return { QStringLiteral("Claude Code 程序已結束。"),
             QStringLiteral("The Claude Code process has ended."),
             QStringLiteral("Claude Code のプロセスは終了しています。") };
}

// Takes the limit given to nextResult, not the time measured, so a limit of 30.7 reads as 30.
VKText translationTimedOut(double seconds)
{
    const QString n = wholeSeconds(seconds);
    return { QStringLiteral("翻譯逾時（超過 ") + n + QStringLiteral(" 秒沒有回應），已中止 Claude Code 程序。"),
             QStringLiteral("Translation timed out (no response for over ") + n + QStringLiteral(" seconds). The Claude Code process was stopped."),
             QStringLiteral("翻訳がタイムアウトしました（") + n + QStringLiteral(" 秒以上応答なし）。Claude Code のプロセスを中止しました。") };
}

// In the reader this reaches a waiting request only through an overlong line: while a request
// waits the queue is empty, and the next result goes to it.
VKText unreadableData()
{
    return { QStringLiteral("Claude 回傳的資料無法解析。"),
             QStringLiteral("Could not read the data returned by Claude."),
             QStringLiteral("Claude から返されたデータを解析できませんでした。") };
}

// The English text ends in a space so that a detail can be joined on directly; the full-width
// colons of the other two need none.
VKText claudeErrorPrefix()
{
    return { QStringLiteral("Claude 回報錯誤："), QStringLiteral("Claude reported an error: "),
             QStringLiteral("Claude がエラーを返しました：") };
}

VKText unreadableTranslationPrefix()
{
    return { QStringLiteral("翻譯結果格式無法解析："), QStringLiteral("Could not read the translation result: "),
             QStringLiteral("翻訳結果の形式を解析できませんでした：") };
}

VKText emptyResult()
{
    return { QStringLiteral("翻譯結果是空的。"), QStringLiteral("The translation result is empty."),
             QStringLiteral("翻訳結果が空です。") };
}

// Names the problem only; notFoundLong adds how to install the tool and sign in.
VKText notFound()
{
    return { QStringLiteral("找不到 Claude Code 命令列程式（claude）。"),
             QStringLiteral("The Claude Code command-line tool (claude) was not found."),
             QStringLiteral("Claude Code のコマンドラインツール（claude）が見つかりません。") };
}

VKText startFailedPrefix()
{
    return { QStringLiteral("無法啟動 Claude Code："), QStringLiteral("Could not start Claude Code: "),
             QStringLiteral("Claude Code を起動できませんでした：") };
}

VKText notFoundLong()
{
    return { QStringLiteral("找不到 Claude Code 命令列程式（claude）。請先安裝 Claude Code，並在終端機執行 claude 用你的 Claude 訂閱帳號登入。"),
             QStringLiteral("The Claude Code command-line tool (claude) was not found. Install Claude Code, then run claude in a terminal and sign in with your Claude subscription account."),
             QStringLiteral("Claude Code のコマンドラインツール（claude）が見つかりません。Claude Code をインストールし、ターミナルで claude を実行して Claude のサブスクリプションアカウントでサインインしてください。") };
}

// Like the other prefixes, incomplete by itself: the reason has to be added in the matching
// language.
VKText unavailablePrefix()
{
    return { QStringLiteral("Claude 翻譯目前無法使用："), QStringLiteral("Claude translation is currently unavailable: "),
             QStringLiteral("現在 Claude の翻訳を利用できません：") };
}

}
