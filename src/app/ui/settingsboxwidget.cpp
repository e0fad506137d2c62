/*
 * m_showing, set while showing runs, makes changeCollage and command ignore the change signals
 * that setting control values fires. changeCollage also drops changes while the controller is
 * busy.
 */
#include "app/ui/settingsboxwidget.h"

#include "app/core/collagecreatorcontroller.h"

namespace quillon {

SettingsBoxWidget::SettingsBoxWidget(CollageCreatorController& controller, QWidget* parent)
    : QGroupBox(parent), m_controller(controller) {}

void SettingsBoxWidget::changeCollage(const std::function<void(Collage&)>& change) {
    if (m_showing || m_controller.isBusy()) return;
    change(m_controller.collage());
}

void SettingsBoxWidget::command(const std::function<void()>& run) {
    if (m_showing) return;
    run();
    showCollageSettings();
    showCommandsState();
}

void SettingsBoxWidget::showing(const std::function<void()>& show) {
    m_showing = true;
    show();
    m_showing = false;
}

}  // namespace quillon
