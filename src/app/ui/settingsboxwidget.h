#pragma once

#include <QGroupBox>

#include <functional>

namespace quillon {

class Collage;
class CollageCreatorController;

// A box of the window's settings stack. Its controls are bound to the settings of the window's
// collage: they show the values (showCollageSettings, after any change, undo or new collage)
// and change them through the controller, which takes the undo step and does the follow-up work.
class SettingsBoxWidget : public QGroupBox {
    Q_OBJECT
public:
    SettingsBoxWidget(CollageCreatorController& controller, QWidget* parent);

    // Shows the collage's current values without changing anything.
    virtual void showCollageSettings() {}

protected:
    CollageCreatorController& controller() const { return m_controller; }
    // Changes the collage (unless a job runs), except while the box is showing values.
    void changeCollage(const std::function<void(Collage&)>& change);
    // Runs show with the controls' own change signals ignored.
    void showing(const std::function<void()>& show);

private:
    CollageCreatorController& m_controller;
    bool m_showing = false;
};

}  // namespace quillon
