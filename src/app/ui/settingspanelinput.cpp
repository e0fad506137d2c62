#include "app/ui/settingspanelinput.h"

#include "app/core/collagecreatorcontroller.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWheelEvent>

namespace quillon {

namespace {

// The control an event to watched is for: the spin box of its line edit, else itself when it
// is a control that changes a setting by the wheel or keys; none otherwise.
QWidget* controlOf(QObject* watched) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The panel's own scroll bars take the wheel as they always do.
    if (!widget || qobject_cast<QScrollBar*>(widget)) return nullptr;
    if (qobject_cast<QLineEdit*>(widget)) {
        if (auto* spinBox = qobject_cast<QAbstractSpinBox*>(widget->parentWidget())) return spinBox;
        if (auto* comboBox = qobject_cast<QComboBox*>(widget->parentWidget())) return comboBox;
    }
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
        qobject_cast<QAbstractSlider*>(widget) || qobject_cast<QPlainTextEdit*>(widget)) {
        return widget;
    }
    return nullptr;
}

bool changesByTheWheel(const QWidget* control) {
    return !qobject_cast<const QPlainTextEdit*>(control);
}

// The scroll area a control lies in.
QAbstractScrollArea* scrollAreaOf(QWidget* control) {
    for (QWidget* w = control->parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area;
    }
    return nullptr;
}

}  // namespace

SettingsPanelInput::SettingsPanelInput(CollageCreatorController& controller, QWidget& panel)
    : QObject(&panel), m_controller(&controller) {
    const QList<QWidget*> widgets = panel.findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        QWidget* control = controlOf(widget);
        if (!control) continue;
        // A wheel turned over a control does not give it the focus.
        if (changesByTheWheel(control) && control == widget) {
            widget->setFocusPolicy(Qt::StrongFocus);
        }
        widget->installEventFilter(this);
    }
}

bool SettingsPanelInput::eventFilter(QObject* watched, QEvent* event) {
    if (!m_controller) return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusOut || type == QEvent::Leave) {
        // The pointer leaves a control's field for the control's own arrows: only leaving the
        // control itself ends its run.
        QWidget* control = controlOf(watched);
        if (control && (type == QEvent::FocusOut || control == watched)) {
            m_controller->endUndoRun(control->objectName());
        }
        return false;
    }
    if (type != QEvent::Wheel && type != QEvent::KeyPress) return false;
    QWidget* control = controlOf(watched);
    if (!control) return false;
    if (type == QEvent::Wheel && changesByTheWheel(control) && !control->hasFocus()) {
        // The panel scrolls instead, as its scroll area would for a wheel over empty space.
        if (QAbstractScrollArea* area = scrollAreaOf(control)) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            QScrollBar* bar = wheel->angleDelta().x() != 0 && wheel->angleDelta().y() == 0
                                  ? area->horizontalScrollBar()
                                  : area->verticalScrollBar();
            QApplication::sendEvent(bar, event);
        }
        return true;
    }
    m_controller->continueUndoRun(control->objectName());
    return false;
}

}  // namespace quillon
