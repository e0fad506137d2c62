#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace quillon {

class CollageCreatorController;

// The wheel and the keys over the window's settings panel. A pop-up, spin box or slider takes
// the wheel only while it has the keyboard focus; over any other the wheel scrolls the panel,
// so that scrolling through the settings changes none of them. Every notch and key that a
// control takes continues its undo run (CollageCreatorController::continueUndoRun), so a turn
// of the wheel, a run of arrow keys or the digits of a field make one undo step. The run ends
// when the control loses the focus or the pointer leaves it (endUndoRun).
class SettingsPanelInput : public QObject {
    Q_OBJECT
public:
    // Watches the controls inside panel now; panel keeps the object.
    SettingsPanelInput(CollageCreatorController& controller, QWidget& panel);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window lets its project, and with it the controller, go before its widgets, which
    // still lose the focus as they close.
    QPointer<CollageCreatorController> m_controller;
};

}  // namespace quillon
