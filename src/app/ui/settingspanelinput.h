#pragma once

#include <QObject>

class QWidget;

namespace quillon {

class CollageCreatorController;

// The wheel and the keys over the window's settings panel. A pop-up, spin box or slider takes
// the wheel only while it has the keyboard focus; over any other the wheel scrolls the panel,
// so that scrolling through the settings changes none of them. Every notch and key that a
// control takes continues its undo run (CollageCreatorController::continueUndoRun), so a turn
// of the wheel, a run of arrow keys or the digits of a field make one undo step.
class SettingsPanelInput : public QObject {
    Q_OBJECT
public:
    // Watches the controls inside panel now; panel keeps the object.
    SettingsPanelInput(CollageCreatorController& controller, QWidget& panel);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CollageCreatorController& m_controller;
};

}  // namespace quillon
