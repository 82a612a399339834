#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

// The built app's environment in a home folder of its own, so that its
// settings, speech model, log and default output folder stay inside it.
QProcessEnvironment builtAppEnvironment(const QDir& home);

// Asks the app to end, and kills it when it has not within the grace.
void endBuiltApp(QProcess& app, int graceMilliseconds = 10000);
