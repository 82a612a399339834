/*
 * Builds the banner from whichever parts of a stop's outcome are set, one part per problem, and
 * tells whether the saving itself failed.
 */
#include "app/StopReport.h"

bool StopReport::failed() const
{
    // A camera warning or a problem during the recording appears in the banner but doesn't count
    // as a failed saving.
    return stopFailure || exportFailure || !filesNotSaved.isEmpty();
}

VKText StopReport::savingFailed()
{
    return { QStringLiteral("存檔時發生錯誤："), QStringLiteral("An error occurred while saving: "),
             QStringLiteral("保存中にエラーが発生しました：") };
}

std::optional<VKText> StopReport::banner() const
{
    QList<VKText> parts;
    // The order of these lists is the order in the banner: an export failure, a camera warning and
    // one missing file give three parts, with the export failure first.
    for (const std::optional<VKText>& failure : { stopFailure, exportFailure })
        if (failure)
            parts << VKText::prefixed(savingFailed(), *failure);
    for (const std::optional<VKText>& warning : { cameraWarning, problems })
        if (warning)
            parts << *warning;
    if (!filesNotSaved.isEmpty()) {
        const QString names = filesNotSaved.join(QStringLiteral(", "));
        parts << VKText { QStringLiteral("這些檔案不存在或是空的，所以沒有列出：") + filesNotSaved.join(QStringLiteral("、")),
                          QStringLiteral("Missing or empty, so not listed: ") + names,
                          QStringLiteral("次のファイルは存在しないか空のため、一覧にありません：") + filesNotSaved.join(QStringLiteral("、")) };
    }
    if (parts.isEmpty())
        return std::nullopt;
    return VKText::lines(parts);
}
