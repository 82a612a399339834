#include "platform/logging/PathsAsFileNames.h"

namespace {

// What may stand before a path.
bool opensPath(QChar c)
{
    return c.isSpace() || QStringView(u"\"'`([{<=,:;“‘«「『（【").contains(c);
}

// What ends a path's word.
bool endsWord(QChar c)
{
    return c.isSpace() || QStringView(u"\"'`)]}>,;“”‘’»」』）】").contains(c);
}

// What ends the clause a path stands in: a space before it ends the path.
bool endsClause(QChar c)
{
    return c == u':' || c == u'：' || (endsWord(c) && !c.isSpace());
}

// Where the path that starts at `from` ends.
qsizetype pathEnd(const QString& text, qsizetype from)
{
    qsizetype end = from;
    while (end < text.size() && !endsWord(text[end]))
        ++end;
    while (end < text.size() && text[end] == u' ') {
        qsizetype ahead = end;
        while (ahead < text.size() && text[ahead] != u'/' && !endsClause(text[ahead]) && text[ahead] != u'\n')
            ++ahead;
        if (ahead >= text.size() || text[ahead] != u'/')
            break;
        end = ahead;
        while (end < text.size() && !endsWord(text[end]))
            ++end;
    }
    return end;
}

// The last part of a path, without the slashes after it.
QString lastPart(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0 || path.size() == 1)
        return path.toString();
    return path.mid(slash + 1).toString();
}

// Where the path that starts at `at` has its first "/" ("/", "~/",
// "file:///"), as an offset from `at`; -1 when none starts there.
qsizetype pathOpening(const QString& text, qsizetype at)
{
    if (at > 0 && !opensPath(text[at - 1]))
        return -1;
    const QStringView rest = QStringView(text).mid(at);
    if (rest.startsWith(u"file:///"))
        return 7;
    if (rest.startsWith(u"~/"))
        return 1;
    // "//" is a URL's host, not a path.
    if (rest.startsWith(u'/') && !rest.startsWith(u"//"))
        return 0;
    return -1;
}

}

QString pathsAsFileNames(const QString& text)
{
    if (!text.contains(u'/'))
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype opening = pathOpening(text, at);
        if (opening < 0) {
            result += text[at++];
            continue;
        }
        const qsizetype start = at + opening;
        const qsizetype end = pathEnd(text, start);
        result += lastPart(QStringView(text).mid(start, end - start));
        at = end;
    }
    return result;
}
