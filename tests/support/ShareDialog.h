#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>

// Answers the desktop's screen-share dialog in the Wayland test session as a
// user would, for a test whose own thread waits in the portal's Start:
//
//     auto answered = ShareDialog::answerInBackground(ShareDialog::Choice::share);
//     ... the portal start, which shows the dialog ...
//     EXPECT_TRUE(answered.get());
//
// It watches the monitor through mutter's own screen cast and clicks through
// mutter's remote desktop (the keyboard was unreliable): once the picture has
// stopped changing it finds the dialog's Share button by its colour, clicks
// the first row of the list above it, then Share (again after 1.5 s when the
// dialog stays), or Cancel. The session must have been entered
// (WaylandTestSession::enter()).
namespace ShareDialog {

enum class Choice {
    // The first entry of the dialog's list (the monitor, or the first window).
    share,
    // The first window of the dialog's window list, for a request that allows
    // both windows and monitors.
    shareWindow,
    cancel,
};

// Returns once the dialog was answered and is gone; fails when no dialog came
// within the timeout or it would not go.
::testing::AssertionResult answer(Choice choice, std::chrono::seconds timeout = std::chrono::seconds(60));

// Returns once the dialog is on the screen, unanswered; fails when none came
// within the timeout.
::testing::AssertionResult waitUntilShown(std::chrono::seconds timeout = std::chrono::seconds(60));
// Returns once no dialog is on the screen; fails when one stayed past the timeout.
::testing::AssertionResult waitUntilGone(std::chrono::seconds timeout = std::chrono::seconds(10));

// Ends the screen shares from the desktop's sharing indicator in the top bar,
// as the user does; fails when no indicator came within the timeout.
::testing::AssertionResult stopSharingFromTheIndicator(std::chrono::seconds timeout = std::chrono::seconds(30));

// answer() on a thread of its own.
std::future<::testing::AssertionResult> answerInBackground(Choice choice,
                                                           std::chrono::seconds timeout = std::chrono::seconds(60));

}
