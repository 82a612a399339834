#pragma once

#include "app/VKText.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <exception>
#include <functional>

// Runs a coroutine as its own task on the context's event loop, after the
// current event, and hands any escaping exception to onError (a detached QCoro
// task would swallow it).
void fireAndForget(QObject* context, std::function<QCoro::Task<void>()> work,
                   std::function<void(std::exception_ptr)> onError = {});
