#pragma once

#include "core/VKText.h"
#include "platform/logging/LogCategories.h"

#include <exception>
#include <functional>
#include <vector>

// A transaction's undo: each step that succeeds registers how to take itself
// back, and unless the whole is committed the registered steps run in reverse
// when this goes out of scope (a throw on the way out among them). An undo
// step that throws is logged and passed over so the steps before it still run.
class UndoSteps {
public:
    UndoSteps() = default;
    ~UndoSteps()
    {
        for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) {
            try {
                (*step)();
            } catch (...) {
                qCWarning(engineLog).noquote() << "Undoing a step of a failed operation failed:"
                                               << loggedErrorText(std::current_exception());
            }
        }
    }

    UndoSteps(const UndoSteps&) = delete;
    UndoSteps& operator=(const UndoSteps&) = delete;

    void add(std::function<void()> undo) { m_steps.push_back(std::move(undo)); }
    // Everything succeeded: nothing is undone.
    void commit() { m_steps.clear(); }

private:
    std::vector<std::function<void()>> m_steps;
};
