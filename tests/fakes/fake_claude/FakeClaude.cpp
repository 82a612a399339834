// A stand-in for the `claude` command-line tool. It speaks the tool's status
// query and stream-JSON conversation, checks that it was started exactly as
// the translator must start it, logs every start and message to
// $FAKE_CLAUDE_LOG, and fails on purpose as $FAKE_CLAUDE_SCRIPT tells it.
//
// Script lines (global numbers count across all children of one log):
//   status <signed-in|signed-out|wrong-type|missing-key|noisy|bad-status|silent-fail|noise|crash|hang|stubborn-hang>
//   start <n> <exit <code>|slow <ms>|ignore-term>      n-th conversation child;
//                                      ignore-term also outlives the end of its input
//   message <n> <action> [argument]                                  n-th message overall
// Message actions: split, double, merged, crlf, junk, fence, long-keys,
// other-keys, empty-en, en-number, no-object, error <text>, error-empty
// <subtype>, subtype-error, silent, late <ms>, slow <ms>, die <code> [stderr],
// answer-then-die <code> [stderr], stderr <text>, stderr-bulk, crash,
// close-output (closes its output and lives on), flood-line (one endless line),
// flood-results (the answer, then result lines without end).

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Mismatches with what the translator must pass end with these codes.
constexpr int wrongArguments = 64;
// Used when the status query has the wrong standard streams and when a conversation gets a line
// that is no user message.
constexpr int wrongStreams = 65;

// Length and hash of the system prompt in UTF-8. A change to the prompt needs both renewed, or
// each conversation ends with wrongArguments.
constexpr qsizetype promptBytes = 1521;
constexpr const char* promptSha256 = "927629cccb5ca31cfce1a874eb1742ce3ab76872f1aa181e3b52036dea649303";

// One script line. number stays 0 for status lines, which have none.
struct Directive {
    QString kind;
    int number = 0;
    QString action;
    QString argument;
};

// Without a script, or with one that can't be opened, the list is empty and the default behaviour
// applies: signed in, and a plain answer to each message.
QList<Directive> readScript()
{
    QList<Directive> directives;
    const QByteArray path = qgetenv("FAKE_CLAUDE_SCRIPT");
    if (path.isEmpty())
        return directives;
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return directives;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // "message 3 die 5 out of memory" becomes kind "message", number 3, action "die" and
        // argument "5 out of memory". Splitting at each single space lets join restore the
        // argument exactly, but a double space before the action would leave the action empty.
        QStringList words = line.split(QLatin1Char(' '));
        Directive d;
        d.kind = words.takeFirst();
        // A number that can't be read becomes 0, which matches nothing because children and
        // messages count from 1.
        if (d.kind != QLatin1String("status") && !words.isEmpty())
            d.number = words.takeFirst().toInt();
        if (!words.isEmpty())
            d.action = words.takeFirst();
        d.argument = words.join(QLatin1Char(' '));
        directives << d;
    }
    return directives;
}

// The first matching line wins, and a status line matches whatever the number. The pointer leads
// into script, so the list must stay alive and unchanged while it is used.
const Directive* find(const QList<Directive>& script, const QString& kind, int number)
{
    for (const Directive& d : script)
        if (d.kind == kind && (kind == QLatin1String("status") || d.number == number))
            return &d;
    return nullptr;
}

void writeAll(int fd, const QByteArray& bytes)
{
    // write may take only part of the bytes, so the rest is sent in further rounds until all are
    // out.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0)
            std::_Exit(70);
        done += n;
    }
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Lets the reader take in the error output before the output ends, as a
// real tool's last words usually arrive before it exits.
void settle()
{
    sleepMs(100);
}

[[noreturn]] void sleepForever()
{
    // pause returns after a handled signal, hence the loop.
    for (;;)
        ::pause();
}

// Appends one record to the log under a lock and returns how many earlier
// records of the same event (and mode) it holds.
int logRecord(QJsonObject record)
{
    const QByteArray path = qgetenv("FAKE_CLAUDE_LOG");
    // Without a log there is nothing to count, so each child is number 1 and each message is too.
    if (path.isEmpty())
        return 0;
    // Appending puts the new record at the end, wherever reading has left the file position.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    ::flock(fd, LOCK_EX);
    // The lock is held from here until the record is written, so two children running at once
    // can't get the same number. The descriptor must survive file.close(), since the write and the
    // unlocking still need it.
    QFile file;
    file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
    int earlier = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject old = QJsonDocument::fromJson(line).object();
        // Message records have no mode; two missing values compare equal, so messages are counted
        // across all children. The empty piece after the last line break has no event and doesn't
        // count.
        if (old.value(QStringLiteral("event")) == record.value(QStringLiteral("event"))
            && old.value(QStringLiteral("mode")) == record.value(QStringLiteral("mode")))
            ++earlier;
    }
    file.close();
    // The logged index starts at 1: with two earlier records it is 3 while the function returns 2,
    // so callers add 1.
    record.insert(QStringLiteral("index"), earlier + 1);
    writeAll(fd, QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n');
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return earlier;
}

QJsonValue environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    // Null marks a variable that isn't set, as distinct from one set to an empty text.
    return value ? QJsonValue(QString::fromLocal8Bit(value)) : QJsonValue(QJsonValue::Null);
}

bool sigpipeIgnored()
{
    // An ignored signal stays ignored across exec, so this shows what the parent process passed
    // on.
    struct sigaction current { };
    ::sigaction(SIGPIPE, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

bool isNullDevice(int fd)
{
    struct stat a { };
    struct stat b { };
    // Compares device numbers, so it doesn't matter through which path the descriptor was opened.
    return ::fstat(fd, &a) == 0 && ::stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) && a.st_rdev == b.st_rdev;
}

QString expectedPrompt(const QStringList& args)
{
    // Index 12 is the value after "--system-prompt" in the expected list. Adding or removing an
    // argument before it moves this index.
    return args.size() > 12 ? args[12] : QString();
}

bool conversationArguments(const QStringList& args)
{
    // The received prompt is put into the expected list, so this comparison always accepts it. The
    // prompt itself is checked below by length and hash.
    const QStringList expected { "-p", "--safe-mode", "--setting-sources", "", "--strict-mcp-config", "--tools", "",
                                 "--disable-slash-commands", "--no-session-persistence", "--model", "opus",
                                 "--system-prompt", expectedPrompt(args), "--input-format", "stream-json",
                                 "--output-format", "stream-json", "--verbose" };
    if (args != expected)
        return false;
    const QByteArray prompt = expectedPrompt(args).toUtf8();
    return prompt.size() == promptBytes
        && QCryptographicHash::hash(prompt, QCryptographicHash::Sha256).toHex() == promptSha256;
}

// Descriptors beyond the three standard ones that the child was handed.
QJsonArray inheritedDescriptors()
{
    QJsonArray fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return fds;
    while (const dirent* entry = ::readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        // Reading the directory opens a descriptor of its own, which was not inherited and is left
        // out.
        if (entry->d_name[0] != '.' && fd > 2 && fd != ::dirfd(dir))
            fds.append(fd);
    }
    ::closedir(dir);
    return fds;
}

// Must be built before logRecord opens the log, or the log's descriptor would be listed among the
// inherited ones.
QJsonObject startRecord(const QString& mode, const QStringList& args)
{
    QJsonObject record;
    record.insert(QStringLiteral("event"), QStringLiteral("start"));
    record.insert(QStringLiteral("mode"), mode);
    record.insert(QStringLiteral("pid"), qint64(::getpid()));
    record.insert(QStringLiteral("argv"), QJsonArray::fromStringList(args));
    char cwd[4096] = {};
    record.insert(QStringLiteral("cwd"), QString::fromLocal8Bit(::getcwd(cwd, sizeof cwd) ? cwd : ""));
    for (const char* name : { "PATH", "HOME", "USER", "LOGNAME", "ANTHROPIC_API_KEY", "CLAUDECODE", "CLAUDE_CODE_ENTRYPOINT" })
        record.insert(QString::fromLatin1(name), environmentValue(name));
    record.insert(QStringLiteral("sigpipeIgnored"), sigpipeIgnored());
    record.insert(QStringLiteral("inheritedDescriptors"), inheritedDescriptors());
    return record;
}

// The status query.
[[noreturn]] void status(const QList<Directive>& script, const QStringList& args)
{
    QJsonObject record = startRecord(QStringLiteral("status"), args);
    char probe = 0;
    // Only an end of input counts: a byte that can be read or a closed descriptor makes the check
    // fail.
    const bool inputAtEnd = ::read(0, &probe, 1) == 0;
    struct stat out { };
    const bool outputIsFile = ::fstat(1, &out) == 0 && S_ISREG(out.st_mode);
    record.insert(QStringLiteral("streamsOK"), inputAtEnd && outputIsFile && isNullDevice(2));
    // Logged before the check ends the process, so a test can see the streamsOK value of a refused
    // query.
    logRecord(record);
    if (!inputAtEnd || !outputIsFile || !isNullDevice(2)) {
        std::fprintf(stderr, "fake claude: status query streams are wrong\n");
        std::_Exit(wrongStreams);
    }

    // One status line governs each status query of the script, since these lines have no number.
    // An unknown action prints nothing and exits with 0.
    const Directive* d = find(script, QStringLiteral("status"), 0);
    const QString mode = d ? d->action : QStringLiteral("signed-in");
    int code = 0;
    QByteArray text;
    if (mode == QLatin1String("signed-in"))
        text = R"({"loggedIn":true,"authMethod":"claude.ai"})";
    else if (mode == QLatin1String("signed-out"))
        text = R"({"loggedIn":false,"authMethod":"none"})";
    else if (mode == QLatin1String("wrong-type"))
        text = R"({"loggedIn":"true"})";
    else if (mode == QLatin1String("missing-key"))
        text = R"({"authMethod":"claude.ai"})";
    else if (mode == QLatin1String("noisy"))
        text = "Checking sign-in\n```json\n{\"loggedIn\": true}\n```\nAll good.";
    else if (mode == QLatin1String("bad-status")) {
        // The answer is valid and only the exit code says otherwise.
        text = R"({"loggedIn":true})";
        code = 1;
    } else if (mode == QLatin1String("silent-fail"))
        code = 2;
    else if (mode == QLatin1String("noise"))
        text = "this is not what you expected";
    else if (mode == QLatin1String("crash"))
        std::abort();
    else if (mode == QLatin1String("hang"))
        sleepForever();
    else if (mode == QLatin1String("stubborn-hang")) {
        // Ignoring SIGTERM means the parent has to use SIGKILL to end this child.
        std::signal(SIGTERM, SIG_IGN);
        sleepForever();
    }
    // Empty text writes no line break either, so silent-fail leaves the output file empty.
    writeAll(1, text + (text.isEmpty() ? "" : "\n"));
    std::_Exit(code);
}

// The compact form has no line break, because those inside strings are escaped. One object is
// therefore one line, and callers add the line end.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString answerFor(const QString& sentence, const QString& action)
{
    // For the sentence "Hallo" the plain answer is {"en":"EN:Hallo","ja":"JA:Hallo"}. Actions not
    // handled in this function keep it, so a test can tell which sentence was answered.
    QJsonObject answer { { "en", "EN:" + sentence }, { "ja", "JA:" + sentence } };
    if (action == QLatin1String("long-keys"))
        answer = { { "english", "EN:" + sentence }, { "japanese", "JA:" + sentence } };
    else if (action == QLatin1String("other-keys"))
        answer.insert(QStringLiteral("note"), QStringLiteral("kept the names"));
    else if (action == QLatin1String("empty-en"))
        answer.insert(QStringLiteral("en"), QString());
    else if (action == QLatin1String("en-number"))
        answer.insert(QStringLiteral("en"), 5);
    const QString json = QString::fromUtf8(compact(answer));
    // The JSON stays intact inside a Markdown code fence, so the reader has to find the object in
    // the text.
    if (action == QLatin1String("fence"))
        return "```json\n" + json + "\n```";
    if (action == QLatin1String("no-object"))
        return "I am sorry, but I can only translate the text when it is given to me inside the tags. " + sentence;
    return json;
}

QByteArray resultRecord(const QString& sentence, const QString& action, const QString& argument, const QString& session)
{
    // Starts out as a success record, and the actions change only what they need. Its "result" is
    // a string that holds the answer's JSON, so a reader has to parse twice.
    QJsonObject result { { "type", "result" }, { "subtype", "success" }, { "is_error", false }, { "duration_ms", 1 }, { "num_turns", 1 }, { "session_id", session } };
    if (action == QLatin1String("error")) {
        // The subtype stays "success" here, so is_error alone marks the failure.
        result.insert(QStringLiteral("is_error"), true);
        result.insert(QStringLiteral("result"), argument);
    } else if (action == QLatin1String("error-empty")) {
        result.insert(QStringLiteral("is_error"), true);
        result.insert(QStringLiteral("subtype"), argument);
        result.insert(QStringLiteral("result"), QString());
    } else if (action == QLatin1String("subtype-error")) {
        // No "result" is added and is_error stays false, so only the subtype tells of the failure.
        result.insert(QStringLiteral("subtype"), QStringLiteral("error_during_execution"));
    } else {
        result.insert(QStringLiteral("result"), answerFor(sentence, action));
    }
    return compact(result);
}

// The text between <current> and </current> of a user message, or nothing
// when the line is not one.
std::optional<QString> sentenceOf(const QByteArray& line)
{
    // A line that is no JSON parses to an empty object and fails the type check below.
    const QJsonObject record = QJsonDocument::fromJson(line).object();
    const QJsonObject message = record.value(QStringLiteral("message")).toObject();
    const QJsonValue content = message.value(QStringLiteral("content"));
    if (record.value(QStringLiteral("type")) != QLatin1String("user") || message.value(QStringLiteral("role")) != QLatin1String("user")
        || !content.isString())
        return std::nullopt;
    const QString body = content.toString();
    const QString open = QStringLiteral("<current>\n");
    const QString close = QStringLiteral("\n</current>");
    const qsizetype start = body.indexOf(open);
    if (start < 0 || !body.endsWith(close))
        return std::nullopt;
    // The opening mark has 10 characters and the closing one 11. For "<current>\nHi\n</current>",
    // 23 in all, this takes 23 - 11 - 0 - 10 = 2 characters from position 10, which is "Hi".
    // Context before the opening mark is skipped.
    return body.mid(start + open.size(), body.size() - close.size() - start - open.size());
}

// 5000 bytes whose last 2000 begin inside a three-byte character.
QByteArray bulkStderr()
{
    // The 2999 letters put the three-byte character at offsets 2999 to 3001. The last 2000 bytes
    // begin at 3000, its second byte.
    QByteArray bytes(5000 - 2001, 'a');
    bytes += "\xe7\xbf\xbb";
    while (bytes.size() < 5000)
        bytes += 'z';
    return bytes;
}

[[noreturn]] void conversation(const QList<Directive>& script, const QStringList& args)
{
    // Logged before the arguments are checked, so a refused start also takes a number in the
    // script's count.
    const int child = logRecord(startRecord(QStringLiteral("conversation"), args)) + 1;
    if (!conversationArguments(args)) {
        std::fprintf(stderr, "fake claude: unexpected arguments\n");
        std::_Exit(wrongArguments);
    }
    const QString session = QStringLiteral("fake-%1").arg(::getpid());
    bool stubborn = false;
    if (const Directive* d = find(script, QStringLiteral("start"), child)) {
        if (d->action == QLatin1String("exit")) {
            writeAll(2, "fake claude: giving up at start\n");
            // Gives the reader time to take in the message before the process ends.
            settle();
            std::_Exit(d->argument.toInt());
        }
        if (d->action == QLatin1String("slow"))
            sleepMs(d->argument.toInt());
        if (d->action == QLatin1String("ignore-term")) {
            // The flag covers the other way out: without it, the end of input would still end the
            // child.
            std::signal(SIGTERM, SIG_IGN);
            stubborn = true;
        }
    }

    bool greeted = false;
    // Holds what was read beyond the current line, so messages that arrive in pieces or several at
    // once are taken one by one.
    QByteArray pending;
    char chunk[4096];
    for (;;) {
        qsizetype end;
        while ((end = pending.indexOf('\n')) < 0) {
            const ssize_t n = ::read(0, chunk, sizeof chunk);
            // The end of input is the normal way to finish. An unfinished last line is dropped.
            if (n <= 0) {
                if (stubborn)
                    sleepForever();
                std::_Exit(0);
            }
            pending.append(chunk, n);
        }
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        const std::optional<QString> sentence = sentenceOf(line);
        if (!sentence) {
            std::fprintf(stderr, "fake claude: not a user message\n");
            std::_Exit(wrongStreams);
        }
        QJsonObject logged { { "event", "message" }, { "pid", qint64(::getpid()) }, { "text", *sentence }, { "body", QJsonDocument::fromJson(line)["message"]["content"] } };
        // The number comes from the log, so it goes on across children: if the first child took
        // two messages, the next child's first message is number 3.
        const int number = logRecord(logged) + 1;
        const Directive* d = find(script, QStringLiteral("message"), number);
        const QString action = d ? d->action : QString();
        const QString argument = d ? d->argument : QString();

        // The init record comes with the first message, not at the start, so a reader that waits
        // for it before sending would wait forever.
        if (!greeted) {
            writeAll(1, compact({ { "type", "system" }, { "subtype", "init" }, { "session_id", session }, { "model", "opus" } }) + '\n');
            greeted = true;
        }
        // Applies to the assistant and result lines; the init line keeps a plain line break.
        const QByteArray eol = action == QLatin1String("crlf") ? "\r\n" : "\n";
        const QByteArray assistant = compact({ { "type", "assistant" },
                                               { "message", QJsonObject { { "role", "assistant" }, { "content", answerFor(*sentence, action) } } },
                                               { "session_id", session } })
            + eol;
        const QByteArray result = resultRecord(*sentence, action, argument, session) + eol;

        // The message is logged and counted but gets no answer, and the child goes on to read the
        // next one.
        if (action == QLatin1String("silent"))
            continue;
        if (action == QLatin1String("close-output")) {
            ::close(1);
            // The reader sees the end of the output while the process is still alive, and has to
            // end it itself.
            sleepForever();
        }
        if (action == QLatin1String("flood-line")) {
            // Ends only when the reader stops listening (a broken pipe kills it).
            const QByteArray endless(64 * 1024, 'x');
            // Neither the string nor the line is ever finished, so a reader that waits for a line
            // break collects data without end.
            writeAll(1, "{\"type\":\"assistant\",\"text\":\"");
            for (;;)
                writeAll(1, endless);
        }
        if (action == QLatin1String("flood-results")) {
            writeAll(1, result);
            for (;;)
                writeAll(1, resultRecord("again:" + *sentence, QString(), QString(), session) + eol);
        }
        if (action == QLatin1String("die")) {
            // "3 out of memory" has its first space at 1, which gives exit code 3 and "out of
            // memory" on the error output. A bare "3" gives code 3 and an empty line.
            const qsizetype space = argument.indexOf(QLatin1Char(' '));
            writeAll(2, (space < 0 ? QString() : argument.mid(space + 1)).toUtf8() + "\n");
            settle();
            std::_Exit(argument.left(space < 0 ? argument.size() : space).toInt());
        }
        if (action == QLatin1String("stderr-bulk")) {
            writeAll(2, bulkStderr());
            settle();
            std::_Exit(3);
        }
        // The child doesn't stop here: the normal answer follows the error text.
        if (action == QLatin1String("stderr"))
            writeAll(2, argument.toUtf8() + "\n");
        if (action == QLatin1String("late") || action == QLatin1String("slow"))
            sleepMs(argument.toInt());
        // A line of plain text, an empty line, and valid JSON that is an array and not an object.
        // The real answer follows.
        if (action == QLatin1String("junk"))
            writeAll(1, "this line is no JSON\n\n[1,2]\n");

        if (action == QLatin1String("split")) {
            writeAll(1, assistant);
            writeAll(1, result.left(result.size() / 2));
            // The pause makes it likely that the reader gets the first half alone and must keep it
            // until the rest arrives.
            sleepMs(100);
            writeAll(1, result.mid(result.size() / 2));
        } else if (action == QLatin1String("crash")) {
            // Half a result without a line end, then SIGABRT: the reader is left with an
            // unfinished line and a process ended by a signal.
            writeAll(1, result.left(result.size() / 2));
            std::abort();
        } else if (action == QLatin1String("double")) {
            // Both results leave in one call, so the second may be waiting before the next message
            // is sent. Its "again:" prefix tells it apart from a proper answer.
            writeAll(1, result + resultRecord("again:" + *sentence, QString(), QString(), session) + eol);
        } else if (action == QLatin1String("merged")) {
            writeAll(1, assistant + result);
        } else {
            writeAll(1, assistant);
            writeAll(1, result);
        }

        if (action == QLatin1String("answer-then-die")) {
            // The complete answer is out before the process ends. The argument is taken apart as
            // for "die".
            const qsizetype space = argument.indexOf(QLatin1Char(' '));
            writeAll(2, (space < 0 ? QString() : argument.mid(space + 1)).toUtf8() + "\n");
            settle();
            std::_Exit(argument.left(space < 0 ? argument.size() : space).toInt());
        }
    }
}

}

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const QList<Directive> script = readScript();
    // Neither status nor conversation returns, so the code below runs only for calls that match
    // neither form.
    if (args == QStringList { "auth", "status", "--json" })
        status(script, args);
    // Only the number of arguments decides here. Eighteen with wrong content are logged as a
    // conversation and refused there; other counts are logged as "unknown".
    if (args.size() == 18)
        conversation(script, args);
    logRecord(startRecord(QStringLiteral("unknown"), args));
    std::fprintf(stderr, "fake claude: unexpected arguments\n");
    return wrongArguments;
}
