#pragma once

#include <QWidget>

class AppModel;
class Defaults;
class FileReveal;
class MainView;

// The app's one window, titled "Orvane": the main view, and the launch task
// that runs the model's start-up once, when the window is first shown.
class VKWindow final : public QWidget {
    Q_OBJECT
public:
    VKWindow(AppModel& model, FileReveal& reveal, Defaults& defaults, QWidget* parent = nullptr);

    MainView* mainView() const { return m_view; }
    bool hasLaunched() const { return m_launched; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppModel& m_model;
    MainView* m_view;
    bool m_launched = false;
};
