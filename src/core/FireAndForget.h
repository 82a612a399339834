#pragma once

#include "core/VKText.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>

#include <exception>
#include <functional>

// Runs a coroutine as its own task on the context's event loop, after the
// current event, and hands any escaping exception to onError (a detached QCoro
// task would swallow it). Nothing runs when the context is gone by then.
void fireAndForget(QObject* context, std::function<QCoro::Task<void>()> work,
                   std::function<void(std::exception_ptr)> onError = {});

// Lets a task that has already started (QCoro tasks run eagerly up to their
// first suspension) go on by itself, with the same exception reporting.
void detachTask(QCoro::Task<void> task, std::function<void(std::exception_ptr)> onError = {});
