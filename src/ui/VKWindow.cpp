/*
 * Fills a plain window with the main view and uses the first show event to log the geometry and
 * start the model's bootstrap task.
 */
#include "ui/VKWindow.h"

#include "app/AppModel.h"
#include "core/FireAndForget.h"
#include "platform/logging/LogCategories.h"
#include "ui/MainView.h"

#include <QVBoxLayout>

VKWindow::VKWindow(AppModel& model, FileReveal& reveal, Defaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_view(new MainView(model, reveal, defaults, nullptr, this))
{
    setWindowTitle(QStringLiteral("Orvane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

void VKWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Show events come again after the window was hidden; those stop here.
    if (m_launched)
        return;
    // Set before the task starts, so a show event during the start-up cannot begin a second one.
    m_launched = true;
    qCInfo(uiLog).noquote() << QStringLiteral("The window opens at %1×%2 on a screen of scale %3")
                                   .arg(width())
                                   .arg(height())
                                   .arg(devicePixelRatioF());
    // The window is usable at once and fills in as the start-up goes on.
    fireAndForget(&m_model, [model = &m_model] { return model->bootstrap(); });
}
