#include "platform/settings/Defaults.h"
#include "platform/settings/MemoryDefaults.h"

#include <QApplication>

#include <gtest/gtest.h>

// Every test binary runs inside a QApplication (offscreen in tests) so coroutines,
// queued calls and widgets have an event loop. Each test starts with empty defaults.
namespace {
class FreshDefaults : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { Defaults::setShared(std::make_shared<MemoryDefaults>()); }
};
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDefaults);
    return RUN_ALL_TESTS();
}
