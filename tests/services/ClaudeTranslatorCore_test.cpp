/*
 * Drives `ClaudeTranslatorCore` against the fake to pin down how it starts, reuses, replaces and
 * ends its children. A test writes a script, calls `translate()`, `failure()` or `check()`, and
 * compares the result with the texts and with the fake's log, where pids show which child did the
 * work. Numbers in the script's `message` lines count on across children rather than restarting
 * with each one. Limits and a special system must be set before the first use of `core()`, which
 * builds the core on demand. The last test needs no child and compares the three languages of the
 * user-facing texts.
 */
#include "platform/logging/LogFile.h"
#include "services/ClaudeConversation.h"
#include "services/ClaudeFakeWorld.h"
#include "services/ClaudeTranslationError.h"
#include "services/ClaudeTranslationService.h"
#include "services/ClaudeTranslatorCore.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using testing_support::await;

// The answer the fake gives when its script asks for nothing else: English first, then Japanese,
// each marked so that swapped fields would show.
Translation echoed(const QString& sentence)
{
    return { QStringLiteral("EN:") + sentence, QStringLiteral("JA:") + sentence };
}

// Lists the open descriptors of this process that survive an exec. `fcntl` returns -1 for a closed
// number, which skips it; 0 to 2 are left out because they are the standard streams.
QJsonArray inheritableDescriptors()
{
    QJsonArray fds;
    for (int fd = 3; fd < 1024; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            fds.append(fd);
    }
    return fds;
}

class ClaudeCoreTest : public ::testing::Test {
protected:
    ClaudeCoreTest()
    {
        // Generous, so that a loaded machine does not turn an answer into a time-out.
        limits.killGrace = 0.2;
        limits.statusTimeout = 5.0;
        limits.answerTimeout = 5.0;
    }

    // Every child the test started has ended and been reaped once its core is gone.
    ~ClaudeCoreTest() override
    {
        // The core must go before the wait. While it exists it may keep an idle child open, and
        // the loop below would then run into its limit for a child nobody has asked to end.
        m_core.reset();
        for (const QJsonObject& start : world.log(QStringLiteral("start")))
            waitUntilGone(start.value(QStringLiteral("pid")).toInteger());
    }

    // Building on first use lets a test change `limits` or put its own core into `m_core`
    // beforehand. After `m_core` has been reset or moved away, the next call makes a new core.
    ClaudeTranslatorCore& core()
    {
        if (!m_core)
            m_core = std::make_unique<ClaudeTranslatorCore>(world.systemReader(), limits);
        return *m_core;
    }

    Translation translate(const QString& sentence, const QStringList& context = {})
    {
        return await(core().translate(sentence, context));
    }

    // Returns the error's text in its three languages, so that tests can compare more than the
    // English. Errors of other types pass through and fail the test.
    VKText failure(const QString& sentence)
    {
        try {
            translate(sentence);
        } catch (const ClaudeTranslationError& error) {
            return error.text();
        }
        ADD_FAILURE() << "no failure for " << sentence.toStdString();
        return {};
    }

    // An empty optional means that translation is available; otherwise the text says why it is
    // not.
    std::optional<VKText> check() { return await(core().checkAvailability()); }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const QJsonObject& m : world.log(QStringLiteral("message")))
            texts << m.value(QStringLiteral("text")).toString();
        return texts;
    }

    static void waitUntilGone(qint64 pid)
    {
        // A non-fatal expectation lets the destructor go on to the remaining children when one of
        // them is still there after five seconds.
        EXPECT_TRUE(testing_support::spinUntil([&] { return !ClaudeFakeWorld::alive(pid); }, std::chrono::seconds(5)));
    }

    ClaudeFakeWorld world;
    ClaudeLimits limits;
    // Declared last, so it would be destroyed before the world whose folders its children use,
    // even without the explicit reset.
    std::unique_ptr<ClaudeTranslatorCore> m_core;
};

TEST_F(ClaudeCoreTest, TranslatesThroughOneChildWithTheRebuiltEnvironment)
{
    // Three variables that the child must not see are added, and the two user names are removed so
    // that they have to be filled in from `userName`.
    ClaudeSystem system = world.system();
    system.environment.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("sk-test"));
    system.environment.insert(QStringLiteral("CLAUDECODE"), QStringLiteral("1"));
    system.environment.insert(QStringLiteral("CLAUDE_CODE_ENTRYPOINT"), QStringLiteral("cli"));
    system.environment.remove(QStringLiteral("USER"));
    system.environment.remove(QStringLiteral("LOGNAME"));
    m_core = std::make_unique<ClaudeTranslatorCore>([system] { return system; }, limits);

    // The sentence reaches the child trimmed and the blank context entry is dropped: `A`, a space
    // and `B` become the two lines `A` and `B` in the body checked at the end. The second call has
    // no context and must reuse the child.
    EXPECT_EQ(translate(QStringLiteral("  你好 \n"), { QStringLiteral("A"), QStringLiteral(" "), QStringLiteral("B") }),
              echoed(QStringLiteral("你好")));
    EXPECT_EQ(translate(QStringLiteral("second")), echoed(QStringLiteral("second")));

    const QList<QJsonObject> starts = world.log(QStringLiteral("start"), QStringLiteral("conversation"));
    ASSERT_EQ(starts.size(), 1);
    const QJsonObject child = starts[0];
    // `isNull()` is true for a JSON null but not for an absent key, so the fake has to record
    // these names even when they are unset.
    for (const char* removed : { "ANTHROPIC_API_KEY", "CLAUDECODE", "CLAUDE_CODE_ENTRYPOINT" })
        EXPECT_TRUE(child.value(QString::fromLatin1(removed)).isNull()) << removed;
    const QString bin = world.path(QStringLiteral("bin"));
    // `bin/claude` is a link, and the folder of its target is expected on the child's `PATH` as
    // well, right after the folder of the link.
    const QString fakeFolder = QFileInfo(QStringLiteral(FAKE_CLAUDE_PATH)).canonicalPath();
    // The world's `PATH` is its bin folder, `/usr/bin` and `/bin`. In the expected result `/bin`
    // occurs once, behind the Homebrew and local folders, not directly after `/usr/bin`.
    EXPECT_EQ(child.value(QStringLiteral("PATH")).toString(),
              QStringList({ bin, fakeFolder, QStringLiteral("/usr/bin") }).join(QLatin1Char(':'))
                  + QStringLiteral(":/opt/homebrew/bin:/usr/local/bin:/bin:/usr/sbin:/sbin"));
    EXPECT_EQ(child.value(QStringLiteral("HOME")).toString(), world.path(QStringLiteral("home")));
    EXPECT_EQ(child.value(QStringLiteral("USER")).toString(), QStringLiteral("tester"));
    EXPECT_EQ(child.value(QStringLiteral("LOGNAME")).toString(), QStringLiteral("tester"));
    EXPECT_FALSE(child.value(QStringLiteral("sigpipeIgnored")).toBool());
    // `std::signal` returns the previous handler, so this shows that the test process ignores
    // SIGPIPE and leaves that unchanged. Writing to a dead child then gives an error instead of
    // ending the process. An ignored signal stays ignored across an exec, so the check above shows
    // that the child had it reset.
    EXPECT_EQ(std::signal(SIGPIPE, SIG_IGN), SIG_IGN);

    const QString work = child.value(QStringLiteral("cwd")).toString();
    EXPECT_EQ(work, core().workDirectory());
    EXPECT_TRUE(QFileInfo(work).fileName().startsWith(QStringLiteral("Velkor-claude-")));
    // The prefix `Velkor-claude-` is 14 characters long. What follows must equal its own
    // upper-case form, so it holds no lower-case letters.
    EXPECT_EQ(QFileInfo(work).fileName().mid(14), QFileInfo(work).fileName().mid(14).toUpper());
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(work).constData(), &info), 0);
    // The mask keeps just the permission bits; 0700 gives access to the owner and to no group or
    // other user.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const QList<QJsonObject> messages = world.log(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].value(QStringLiteral("body")).toString(),
              QStringLiteral("<context>\nA\nB\n</context>\n<current>\n你好\n</current>"));
}

TEST_F(ClaudeCoreTest, EachCoreKeepsOneWorkFolder)
{
    const QString first = core().workDirectory();
    EXPECT_EQ(core().workDirectory(), first);
    // Both cores live in the same process at the same time, so a folder name made from the process
    // id alone would not pass.
    ClaudeTranslatorCore other(world.systemReader(), limits);
    EXPECT_NE(other.workDirectory(), first);
    EXPECT_TRUE(QFileInfo(first).isDir());
}

TEST_F(ClaudeCoreTest, BlankSentencesComeBackAtOnceWithoutAChild)
{
    // With the executable gone, a lookup would end in an error. The blank text comes back
    // untrimmed in both fields, which shows that the lookup was not reached.
    QFile::remove(world.executable());
    EXPECT_EQ(translate(QStringLiteral(" \n\t")), Translation({ QStringLiteral(" \n\t"), QStringLiteral(" \n\t") }));

    // Also while another translation holds the gate.
    QFile::link(QStringLiteral(FAKE_CLAUDE_PATH), world.executable());
    world.script("message 1 late 300\n");
    // This call is left running so that the blank one below meets a busy core. It must be ready
    // without waiting, and the slow one must still finish normally afterwards.
    auto running = core().translate(QStringLiteral("slow"), {});
    EXPECT_TRUE(core().busy());
    auto blank = core().translate(QStringLiteral("  "), {});
    EXPECT_TRUE(blank.isReady());
    EXPECT_EQ(await(std::move(blank)), Translation({ QStringLiteral("  "), QStringLiteral("  ") }));
    EXPECT_EQ(await(std::move(running)), echoed(QStringLiteral("slow")));
    EXPECT_FALSE(core().busy());
}

TEST_F(ClaudeCoreTest, ConcurrentCallsAreServedInCallOrderOnOneChild)
{
    // The first answer is scripted to be slower than the second, so the right order cannot come
    // from speed alone.
    world.script("message 1 slow 100\nmessage 2 slow 50\n");
    auto first = core().translate(QStringLiteral("one"), {});
    auto second = core().translate(QStringLiteral("two"), {});
    auto third = core().translate(QStringLiteral("three"), {});
    // The last call is awaited first. If the other two are ready by then without having been
    // awaited, they were served before it.
    EXPECT_EQ(await(std::move(third)), echoed(QStringLiteral("three")));
    EXPECT_TRUE(first.isReady());
    EXPECT_TRUE(second.isReady());
    EXPECT_EQ(await(std::move(first)), echoed(QStringLiteral("one")));
    EXPECT_EQ(await(std::move(second)), echoed(QStringLiteral("two")));
    EXPECT_EQ(messageTexts(), QStringList({ QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three") }));
    EXPECT_EQ(world.conversationPids().size(), 1);
}

TEST_F(ClaudeCoreTest, AChildAnswersAtMostTwentySentences)
{
    world.script("message 2 error overloaded\n");
    EXPECT_EQ(translate(QStringLiteral("s1")), echoed(QStringLiteral("s1")));
    EXPECT_EQ(failure(QStringLiteral("s2")).en, QStringLiteral("Claude reported an error: overloaded"));
    // The first child takes s1 and s2, and the error on s2 ends it. s3 to s22 are twenty sentences
    // for the second child, at indexes 2 to 21 of the log, and s23 at index 22 goes to a third.
    for (int i = 3; i <= 23; ++i)
        EXPECT_EQ(translate(QStringLiteral("s%1").arg(i)), echoed(QStringLiteral("s%1").arg(i)));
    const QList<qint64> pids = world.messagePids();
    ASSERT_EQ(pids.size(), 23);
    EXPECT_EQ(pids[0], pids[1]);
    // The failure ended the first child; the second serves twenty, the third takes over.
    EXPECT_EQ(std::count(pids.begin(), pids.end(), pids[2]), 20);
    EXPECT_NE(pids[22], pids[2]);
    EXPECT_EQ(world.conversationPids().size(), 3);
}

TEST_F(ClaudeCoreTest, ATimeOutEndsTheChildAndTheLateAnswerIsNeverUsed)
{
    // The limit is set before the first `core()` call. The scripted delay runs past it, so the
    // answer to `slow` can only come too late.
    limits.answerTimeout = 1.0;
    world.script("message 1 late 2500\n");
    EXPECT_EQ(failure(QStringLiteral("slow")), ClaudeTexts::translationTimedOut(1.0));
    // With the first child gone, `next` has to be answered by a new one, and an answer to `slow`
    // turning up here would show in the comparison.
    waitUntilGone(world.conversationPids().value(0));
    EXPECT_EQ(translate(QStringLiteral("next")), echoed(QStringLiteral("next")));
    EXPECT_EQ(world.conversationPids().size(), 2);
}

TEST_F(ClaudeCoreTest, EveryFailureModeEndsInItsTextAndAFreshChild)
{
    const QString stderrTail = QString(300, QLatin1Char('z'));
    const VKText claudeError = ClaudeTexts::claudeErrorPrefix();
    // What the child reports is not translated, so the same tail goes behind the prefix in the
    // three languages.
    auto prefixed = [](const VKText& prefix, const QString& tail) { return VKText::prefixed(prefix, { tail, tail, tail }); };
    struct Case {
        const char* action;
        VKText expected;
    };
    // The tail expected for `no-object` is 80 characters long and stops in the middle of a
    // sentence: a long unreadable answer is quoted cut short, not whole.
    const Case cases[] = {
        { "error Not logged in · Please run /login", ClaudeTexts::notSignedIn() },
        { "error-empty error_max_turns", prefixed(claudeError, QStringLiteral("error_max_turns")) },
        { "subtype-error", prefixed(claudeError, QStringLiteral("error_during_execution")) },
        { "no-object", prefixed(ClaudeTexts::unreadableTranslationPrefix(), QStringLiteral("I am sorry, but I can only translate the text when it is given to me inside the ")) },
        { "die 3 fatal: the model is unavailable",
          ClaudeConversation::appendingStderrTail(ClaudeTexts::endedUnexpectedly(), QStringLiteral("fatal: the model is unavailable")) },
        { "stderr-bulk", ClaudeConversation::appendingStderrTail(ClaudeTexts::endedUnexpectedly(), stderrTail) },
        { "crash", ClaudeTexts::endedUnexpectedly() },
        // Its output ends while it runs on: no need to wait for the time-out.
        { "close-output", ClaudeTexts::endedUnexpectedly() },
        // An endless line is bad output long before memory runs short.
        { "flood-line", ClaudeTexts::unreadableData() },
    };
    QByteArray script;
    int message = 1;
    for (const Case& c : cases) {
        script += "message " + QByteArray::number(message) + ' ' + c.action + '\n';
        // A good sentence follows each bad one and also counts as a message, so the nine actions
        // fall on the odd numbers 1, 3, 5 up to 17.
        message += 2;
    }
    world.script(script);
    for (const Case& c : cases) {
        EXPECT_EQ(failure(QStringLiteral("bad")), c.expected) << c.action;
        EXPECT_EQ(translate(QStringLiteral("good")), echoed(QStringLiteral("good"))) << c.action;
        // The last two records are the good sentence and the bad one before it. Different pids
        // prove that the failed child was not used again.
        const QList<qint64> pids = world.messagePids();
        EXPECT_NE(pids.value(pids.size() - 1), pids.value(pids.size() - 2)) << c.action;
    }
    // The child that answers a good sentence also receives the next bad one. Nine failures
    // therefore end nine children, and a tenth answers the last good sentence.
    EXPECT_EQ(world.conversationPids().size(), qsizetype(std::size(cases)) + 1);
}

TEST_F(ClaudeCoreTest, AFailureIsLoggedWithItsErrorButNeverTheSentenceOrTheAnswer)
{
    QTemporaryDir logDir;
    // Created before the first translation, so that both failures fall within its lifetime.
    LogFile log(logDir.filePath(QStringLiteral("orvane.log")));
    world.script("message 1 error-empty error_max_turns\nmessage 2 no-object\n");
    // The sentence has a rare word in it, so a search of the log for that word cannot match by
    // accident.
    const QString sentence = QStringLiteral("The quarterly numbers stay between us");
    failure(sentence);
    failure(sentence);
    // The file is read back through a second handle, so the lines have to be written out first.
    log.flush();
    QFile file(log.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("A translation failed: ") + ClaudeTexts::claudeErrorPrefix().en
                              + QStringLiteral("error_max_turns")))
        << text.toStdString();
    // The text shown to the user quotes part of the unreadable answer. The log gets the
    // placeholder in its place, since an answer may repeat private text.
    EXPECT_TRUE(text.contains(QStringLiteral("A translation failed: ") + ClaudeTexts::unreadableTranslationPrefix().en
                              + QStringLiteral("(not logged)")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("quarterly"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("I am sorry"))) << text.toStdString();
}

TEST_F(ClaudeCoreTest, AFloodOfResultLinesEndsThatChildAfterItsAnswer)
{
    world.script("message 1 flood-results\n");
    EXPECT_EQ(translate(QStringLiteral("one")), echoed(QStringLiteral("one")));
    // The shared pointer keeps the reader alive after the session has dropped it, so its final
    // state can still be inspected. Without a session it stays null and the next line stops the
    // test.
    const std::shared_ptr<StreamJSONReader> reader = core().session() ? core().session()->reader : nullptr;
    ASSERT_TRUE(reader);
    const qint64 flooding = world.conversationPids().value(0);
    waitUntilGone(flooding);
    EXPECT_TRUE(reader->isFinished());
    // Nothing of the flood may stay in memory once the reader has finished.
    EXPECT_EQ(reader->bufferedBytes(), 0);
    EXPECT_EQ(translate(QStringLiteral("two")), echoed(QStringLiteral("two")));
    // The first sentence belongs to the flooding child and the second to its replacement; two
    // records also show that neither was sent twice.
    EXPECT_EQ(world.messagePids(), (QList<qint64> { flooding, world.conversationPids().value(1) }));
}

TEST_F(ClaudeCoreTest, ToleratedAnswerFormsKeepTheChild)
{
    struct Case {
        const char* action;
        Translation expected;
    };
    // Odd framing, extra text and other key names still yield the normal answer. An English field
    // that is empty or a number gives an empty English text beside the good Japanese one, not a
    // failure.
    const Case cases[] = {
        { "split", echoed(QStringLiteral("x")) },
        { "merged", echoed(QStringLiteral("x")) },
        { "crlf", echoed(QStringLiteral("x")) },
        { "junk", echoed(QStringLiteral("x")) },
        { "fence", echoed(QStringLiteral("x")) },
        { "long-keys", echoed(QStringLiteral("x")) },
        { "other-keys", echoed(QStringLiteral("x")) },
        { "empty-en", { QString(), QStringLiteral("JA:x") } },
        { "en-number", { QString(), QStringLiteral("JA:x") } },
        { "stderr some warning", echoed(QStringLiteral("x")) },
        { "slow 100", echoed(QStringLiteral("x")) },
    };
    QByteArray script;
    int message = 1;
    for (const Case& c : cases)
        script += "message " + QByteArray::number(message++) + ' ' + c.action + '\n';
    world.script(script);
    for (const Case& c : cases)
        EXPECT_EQ(translate(QStringLiteral("x")), c.expected) << c.action;
    // Eleven sentences stay below the limit of twenty for one child, so a second child here would
    // mean that one of these forms was taken for a failure.
    EXPECT_EQ(world.conversationPids().size(), 1);
}

TEST_F(ClaudeCoreTest, AChildThatEndedIsReplaced)
{
    // The first child exits before it logs a message, so message 1 is the one the second child
    // gets. That child answers and then ends, and the third is slow to start.
    world.script("start 1 exit 3\nmessage 1 answer-then-die 0\nstart 3 slow 200\n");
    const VKText failed = failure(QStringLiteral("first"));
    // `mid(10)` cuts off ` Message: `, which is ten characters with its leading space, and leaves
    // the line that the fake wrote to stderr.
    const QString tail = QStringLiteral(" Message: fake claude: giving up at start");
    // Which text appears depends on timing: the child may be gone before the sentence is written
    // or just after. Both are accepted, and both must carry the child's stderr.
    EXPECT_TRUE(failed == ClaudeConversation::appendingStderrTail(ClaudeTexts::endedUnexpectedly(), tail.mid(10))
                || failed == ClaudeConversation::appendingStderrTail(ClaudeTexts::sendFailed(), tail.mid(10)))
        << failed.en.toStdString();

    EXPECT_EQ(translate(QStringLiteral("second")), echoed(QStringLiteral("second")));
    // Waiting here makes sure that the third sentence meets a child that has already ended, not
    // one about to end.
    waitUntilGone(world.conversationPids().value(1));
    EXPECT_EQ(translate(QStringLiteral("third")), echoed(QStringLiteral("third")));
    EXPECT_EQ(world.conversationPids().size(), 3);
}

TEST_F(ClaudeCoreTest, AMissingOrBrokenExecutableIsReported)
{
    EXPECT_EQ(translate(QStringLiteral("one")), echoed(QStringLiteral("one")));
    const qint64 running = world.conversationPids().value(0);
    // This removes the link; the child that is already running is not affected. The next
    // translation must fail on the lookup without sending its sentence to that child.
    QFile::remove(world.executable());
    EXPECT_EQ(failure(QStringLiteral("two")), ClaudeTexts::notFound());
    EXPECT_EQ(messageTexts(), QStringList({ QStringLiteral("one") }));
    EXPECT_TRUE(ClaudeFakeWorld::alive(running));

    // The link is gone by now, so this creates a new file. Opened through the link, it would
    // overwrite the fake itself.
    QFile broken(world.executable());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The literal is split because `\x` takes as many hex digits as follow, and the `E` would
    // otherwise become part of the number.
    broken.write("\x7f"
                 "ELF but not really");
    broken.close();
    // The execute permission lets the file pass for a program, so the failure comes from starting
    // it and not from the search.
    broken.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The old child is still running, so it is reused.
    EXPECT_EQ(translate(QStringLiteral("three")), echoed(QStringLiteral("three")));
    // Without a running child the next translation has to start the broken file.
    core().session()->close();
    const VKText text = failure(QStringLiteral("four"));
    // The wording after the prefix comes from the platform, so it is cut out of the result and
    // reused in the expected text instead of being written down here.
    const QString description = text.en.mid(ClaudeTexts::startFailedPrefix().en.size());
    EXPECT_TRUE(text.en.startsWith(QStringLiteral("Could not start Claude Code: ")));
    EXPECT_FALSE(description.isEmpty());
    EXPECT_EQ(text, VKText::prefixed(ClaudeTexts::startFailedPrefix(), { description, description, description }));
}

TEST_F(ClaudeCoreTest, ChildrenEndWithTheCoreEvenWhenTheyIgnoreTheTerminateRequest)
{
    world.script("start 1 ignore-term\n");
    EXPECT_EQ(translate(QStringLiteral("one")), echoed(QStringLiteral("one")));
    const qint64 pid = world.conversationPids().value(0);
    m_core.reset();
    // The condition is never true, so this simply runs for its 100 milliseconds. That is inside
    // the 0.2 second grace, which is why the child must still be alive after it and be gone later.
    testing_support::spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(ClaudeFakeWorld::alive(pid));
    waitUntilGone(pid);
}

// At the app's end nothing is left for the process objects' teardown, which
// would kill a child with Qt's "Destroyed while process ... is still running":
// when the call returns, every child has ended and been reaped, one that
// ignores the terminate request too.
TEST_F(ClaudeCoreTest, AtTheAppsEndEveryChildIsEndedAndReapedAtOnce)
{
    // The cores share one world, so the second core's child is start number 2 and is the one that
    // ignores the request.
    world.script("start 2 ignore-term\n");
    EXPECT_EQ(translate(QStringLiteral("one")), echoed(QStringLiteral("one")));
    ClaudeTranslatorCore second(world.systemReader(), limits);
    EXPECT_EQ(await(second.translate(QStringLiteral("two"), {})), echoed(QStringLiteral("two")));
    const QList<qint64> pids = world.conversationPids();
    ASSERT_EQ(pids.size(), 2);
    for (const qint64 pid : pids)
        ASSERT_TRUE(ClaudeFakeWorld::alive(pid));
    // Covers the children of both cores, which still exist here. The check below does not poll,
    // because the call must not return before they are reaped.
    endClaudeProcesses(limits.killGrace);
    for (const qint64 pid : pids)
        EXPECT_FALSE(ClaudeFakeWorld::alive(pid)) << pid;
}

TEST_F(ClaudeCoreTest, ServiceForwardsToItsCore)
{
    // The service gets a core of its own and `m_core` stays empty. That core's last local owner
    // goes at the end of the test body, before the fixture waits for the children.
    ClaudeTranslationService service(std::make_shared<ClaudeTranslatorCore>(world.systemReader(), limits));
    EXPECT_EQ(await(service.translate(QStringLiteral("hi"), {})), echoed(QStringLiteral("hi")));
    EXPECT_EQ(await(service.checkAvailability()), std::nullopt);
}

// Adds nothing to the fixture; the new name just groups the availability tests in a suite of their
// own.
class ClaudeAvailabilityTest : public ClaudeCoreTest { };

TEST_F(ClaudeAvailabilityTest, WithoutClaudeTheLongTextComesAtOnce)
{
    QFile::remove(world.executable());
    EXPECT_EQ(check(), ClaudeTexts::notFoundLong());
    EXPECT_TRUE(world.log(QStringLiteral("start")).isEmpty());
}

TEST_F(ClaudeAvailabilityTest, SignedInStartsTheConversationEarly)
{
    // Keeps the cores of earlier rounds, and so their open conversations, alive during the later
    // checks. Moving `m_core` out also makes `core()` build a fresh one for the next mode.
    std::vector<std::unique_ptr<ClaudeTranslatorCore>> earlier;
    for (const char* mode : { "signed-in", "noisy", "bad-status" }) {
        if (m_core)
            earlier.push_back(std::move(m_core));
        world.script(QByteArray("status ") + mode + '\n');
        const qsizetype before = world.conversationPids().size();
        EXPECT_EQ(check(), std::nullopt) << mode;
        // The check may return before the new child has logged its start, so the count is polled.
        EXPECT_TRUE(testing_support::spinUntil([&] { return world.conversationPids().size() == before + 1; })) << mode;
        EXPECT_TRUE(core().session() && core().session()->isRunning()) << mode;
    }
    // The conversations were opened ahead of time, but no sentence was sent through them.
    EXPECT_TRUE(world.log(QStringLiteral("message")).isEmpty());
    // The status query of the last check ran while the conversation of the
    // one before was still open: none of its pipes may reach a later child.
    // (Descriptors that this test process got without close-on-exec pass to
    // every child whatever the translator does.)
    const QJsonArray passedOn = inheritableDescriptors();
    for (const QJsonObject& start : world.log(QStringLiteral("start")))
        for (const QJsonValue fd : start.value(QStringLiteral("inheritedDescriptors")).toArray())
            EXPECT_TRUE(passedOn.contains(fd)) << fd.toInt();
    // The child started by the last check serves this sentence, so the count stays at three, one
    // for each mode.
    EXPECT_EQ(translate(QStringLiteral("hi")), echoed(QStringLiteral("hi")));
    EXPECT_EQ(world.conversationPids().size(), 3);
    EXPECT_EQ(world.workFiles(), QStringList());
}

TEST_F(ClaudeAvailabilityTest, SignedOutNeedsNoProbe)
{
    world.script("status signed-out\n");
    EXPECT_EQ(check(), ClaudeTexts::notSignedIn());
    // A clear "signed out" is final: a trial translation could not succeed, so no conversation is
    // started.
    EXPECT_TRUE(world.log(QStringLiteral("start"), QStringLiteral("conversation")).isEmpty());
}

TEST_F(ClaudeAvailabilityTest, AnUnclearStatusIsSettledByTranslatingOK)
{
    // Two of the modes hang until this limit, so it is kept short. It must be set before the first
    // check builds the core.
    limits.statusTimeout = 0.3;
    for (const char* mode : { "wrong-type", "missing-key", "noise", "silent-fail", "hang", "stubborn-hang" }) {
        world.script(QByteArray("status ") + mode + '\n');
        const qsizetype before = world.log(QStringLiteral("message")).size();
        EXPECT_EQ(check(), std::nullopt) << mode;
        const QList<QJsonObject> messages = world.log(QStringLiteral("message"));
        ASSERT_EQ(messages.size(), before + 1) << mode;
        // The probe sends `OK` with no context block. Exactly one message more than before shows
        // that it ran once for this mode.
        EXPECT_EQ(messages.last().value(QStringLiteral("body")).toString(), QStringLiteral("<current>\nOK\n</current>"));
    }
    // Killed status children may outlast the check that gave up on them, so they are awaited
    // before the folder is examined.
    for (const QJsonObject& start : world.log(QStringLiteral("start"), QStringLiteral("status")))
        waitUntilGone(start.value(QStringLiteral("pid")).toInteger());
    EXPECT_EQ(world.workFiles(), QStringList());
}

TEST_F(ClaudeAvailabilityTest, AClaudeThatHangsEverywhereIsGivenUpOnWithTheUnavailableText)
{
    // Stuck as a tool waiting on a lock or a dead network is: the status
    // query and the probe's child both never answer and ignore the terminate
    // request; each limit ends its wait and the children are killed.
    limits.statusTimeout = 0.3;
    limits.answerTimeout = 0.5;
    world.script("status stubborn-hang\nstart 1 ignore-term\nmessage 1 silent\n");
    EXPECT_EQ(check(), VKText::prefixed(ClaudeTexts::unavailablePrefix(), ClaudeTexts::translationTimedOut(0.5)));
    // One status query and one probe child: after the time-out the probe is not tried again.
    ASSERT_EQ(world.log(QStringLiteral("start")).size(), 2);
    for (const QJsonObject& start : world.log(QStringLiteral("start")))
        waitUntilGone(start.value(QStringLiteral("pid")).toInteger());
    EXPECT_EQ(world.workFiles(), QStringList());
}

TEST_F(ClaudeAvailabilityTest, AFailedProbeNamesItsReason)
{
    // The status stays unclear for the three checks, so each of them probes. The first two probes
    // meet the scripted errors and the third gets the normal answer, which shows that an earlier
    // failure is not remembered.
    world.script("status missing-key\nmessage 1 error Not logged in · Please run /login\nmessage 2 error-empty error_max_turns\n");
    EXPECT_EQ(check(), VKText::prefixed(ClaudeTexts::unavailablePrefix(), ClaudeTexts::notSignedIn()));
    // The prefixes nest: the unavailable text stands in front of the error prefix, which stands in
    // front of the raw error name.
    const VKText expected = VKText::prefixed(ClaudeTexts::unavailablePrefix(),
                                             VKText::prefixed(ClaudeTexts::claudeErrorPrefix(),
                                                              { QStringLiteral("error_max_turns"), QStringLiteral("error_max_turns"),
                                                                QStringLiteral("error_max_turns") }));
    EXPECT_EQ(check(), expected);
    EXPECT_EQ(check(), std::nullopt);
}

TEST_F(ClaudeAvailabilityTest, SignedInWhileTranslatingStartsNothingExtra)
{
    world.script("message 1 late 1500\n");
    auto running = core().translate(QStringLiteral("busy"), {});
    // The check has to return while the sentence is still being translated. It must neither wait
    // for that answer nor open a second conversation.
    EXPECT_EQ(check(), std::nullopt);
    EXPECT_TRUE(core().busy());
    EXPECT_EQ(await(std::move(running)), echoed(QStringLiteral("busy")));
    EXPECT_EQ(world.conversationPids().size(), 1);
}

TEST(ClaudeTextsInEveryLanguage, AreTheSystemsOwn)
{
    struct Case {
        VKText text;
        const char* zh;
        const char* en;
        const char* ja;
    };
    // The limits 20.0 and 60.0 must appear without decimals. The English prefixes end in a space,
    // while the Chinese and Japanese ones end in a full-width colon and need none.
    const Case cases[] = {
        { ClaudeTexts::notSignedIn(), "Claude Code 尚未登入。請在終端機執行 claude，用你的 Claude 訂閱帳號登入後再試。",
          "Claude Code is not signed in. Run claude in a terminal, sign in with your Claude subscription account, then try again.",
          "Claude Code にサインインしていません。ターミナルで claude を実行し、Claude のサブスクリプションアカウントでサインインしてから、もう一度お試しください。" },
        { ClaudeTexts::runTimedOut(20.0), "Claude Code 沒有在 20 秒內回應，已中止。",
          "Claude Code did not respond within 20 seconds and was stopped.", "Claude Code が 20 秒以内に応答しなかったため、中止しました。" },
        { ClaudeTexts::exitCode(2), "Claude Code 執行失敗（結束碼 2）。", "Claude Code failed (exit code 2).",
          "Claude Code の実行に失敗しました（終了コード 2）。" },
        { ClaudeTexts::sendFailed(), "無法把句子送給 Claude Code（程序可能已結束）。",
          "Could not send the sentence to Claude Code (the process may have ended).",
          "Claude Code に文を送れませんでした（プロセスが終了した可能性があります）。" },
        { ClaudeTexts::endedUnexpectedly(), "Claude Code 程序意外結束。", "The Claude Code process ended unexpectedly.",
          "Claude Code のプロセスが予期せず終了しました。" },
        { ClaudeTexts::hasEnded(), "Claude Code 程序已結束。", "The Claude Code process has ended.", "Claude Code のプロセスは終了しています。" },
        { ClaudeTexts::translationTimedOut(60.0), "翻譯逾時（超過 60 秒沒有回應），已中止 Claude Code 程序。",
          "Translation timed out (no response for over 60 seconds). The Claude Code process was stopped.",
          "翻訳がタイムアウトしました（60 秒以上応答なし）。Claude Code のプロセスを中止しました。" },
        { ClaudeTexts::unreadableData(), "Claude 回傳的資料無法解析。", "Could not read the data returned by Claude.",
          "Claude から返されたデータを解析できませんでした。" },
        { ClaudeTexts::claudeErrorPrefix(), "Claude 回報錯誤：", "Claude reported an error: ", "Claude がエラーを返しました：" },
        { ClaudeTexts::unreadableTranslationPrefix(), "翻譯結果格式無法解析：", "Could not read the translation result: ",
          "翻訳結果の形式を解析できませんでした：" },
        { ClaudeTexts::emptyResult(), "翻譯結果是空的。", "The translation result is empty.", "翻訳結果が空です。" },
        { ClaudeTexts::notFound(), "找不到 Claude Code 命令列程式（claude）。", "The Claude Code command-line tool (claude) was not found.",
          "Claude Code のコマンドラインツール（claude）が見つかりません。" },
        { ClaudeTexts::startFailedPrefix(), "無法啟動 Claude Code：", "Could not start Claude Code: ", "Claude Code を起動できませんでした：" },
        { ClaudeTexts::notFoundLong(),
          "找不到 Claude Code 命令列程式（claude）。請先安裝 Claude Code，並在終端機執行 claude 用你的 Claude 訂閱帳號登入。",
          "The Claude Code command-line tool (claude) was not found. Install Claude Code, then run claude in a terminal and sign in with your Claude subscription account.",
          "Claude Code のコマンドラインツール（claude）が見つかりません。Claude Code をインストールし、ターミナルで claude を実行して Claude のサブスクリプションアカウントでサインインしてください。" },
        { ClaudeTexts::unavailablePrefix(), "Claude 翻譯目前無法使用：", "Claude translation is currently unavailable: ",
          "現在 Claude の翻訳を利用できません：" },
    };
    // The order Chinese, English, Japanese must match the fields of `VKText`. The literals are
    // UTF-8 and are decoded as such before the comparison.
    for (const Case& c : cases)
        EXPECT_EQ(c.text, VKText({ QString::fromUtf8(c.zh), QString::fromUtf8(c.en), QString::fromUtf8(c.ja) })) << c.en;
}

}
