#pragma once

#include "core/Types.h"
#include "core/VKText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What the conversation child is told and how its records are read.
namespace ClaudeConversation {

// The instructions that make the child a subtitle translator.
QString systemPrompt();
// The child's full argument list, the system prompt among them.
QStringList arguments();

// The body of one user message: the usable earlier sentences, then the sentence.
QString makeUserMessage(const QString& text, const QStringList& context);
// The line written to the child's input for that body, without its line feed.
QByteArray userMessageLine(const QString& body);

bool isResultLine(const QByteArray& line);
// Throws a ClaudeTranslationError for error records and unreadable answers.
Translation parseResultLine(const QByteArray& line);
Translation parseTranslation(const QString& answer);

// The first or last `count` user-perceived characters of a text.
QString firstCharacters(const QString& text, int count);
QString lastCharacters(const QString& text, int count);

// The text followed, in each language, by the child's last error output.
VKText appendingStderrTail(const VKText& text, const std::optional<QString>& tail);

}
