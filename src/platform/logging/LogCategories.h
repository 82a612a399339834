#pragma once

#include <QLoggingCategory>

// The diagnostic log's categories: one per layer and one per platform backend
// that has something to say. Debug lines are off unless QT_LOGGING_RULES turns
// them on (for example "orvane.engine.debug=true").
Q_DECLARE_LOGGING_CATEGORY(coreLog)
Q_DECLARE_LOGGING_CATEGORY(engineLog)
Q_DECLARE_LOGGING_CATEGORY(servicesLog)
Q_DECLARE_LOGGING_CATEGORY(appLog)
Q_DECLARE_LOGGING_CATEGORY(uiLog)
Q_DECLARE_LOGGING_CATEGORY(captureLog)
Q_DECLARE_LOGGING_CATEGORY(v4l2Log)
Q_DECLARE_LOGGING_CATEGORY(ffmpegLog)
Q_DECLARE_LOGGING_CATEGORY(speechLog)
Q_DECLARE_LOGGING_CATEGORY(desktopLog)
Q_DECLARE_LOGGING_CATEGORY(settingsLog)
