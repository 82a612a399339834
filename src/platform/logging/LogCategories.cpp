/*
 * Defines the logging category objects that the rest of the program sends its messages through.
 * Each has QtInfoMsg as its threshold, so info messages and more severe ones pass without any rule
 * being set.
 */
#include "platform/logging/LogCategories.h"

Q_LOGGING_CATEGORY(coreLog, "orvane.core", QtInfoMsg)
Q_LOGGING_CATEGORY(engineLog, "orvane.engine", QtInfoMsg)
Q_LOGGING_CATEGORY(servicesLog, "orvane.services", QtInfoMsg)
Q_LOGGING_CATEGORY(appLog, "orvane.app", QtInfoMsg)
Q_LOGGING_CATEGORY(uiLog, "orvane.ui", QtInfoMsg)
Q_LOGGING_CATEGORY(captureLog, "orvane.platform.capture", QtInfoMsg)
Q_LOGGING_CATEGORY(v4l2Log, "orvane.platform.v4l2", QtInfoMsg)
Q_LOGGING_CATEGORY(ffmpegLog, "orvane.platform.ffmpeg", QtInfoMsg)
Q_LOGGING_CATEGORY(speechLog, "orvane.platform.speech", QtInfoMsg)
Q_LOGGING_CATEGORY(desktopLog, "orvane.platform.desktop", QtInfoMsg)
Q_LOGGING_CATEGORY(settingsLog, "orvane.platform.settings", QtInfoMsg)
