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
    // Enables the commands that need a selection or an idle window; called after every canvas
    // change and when a job starts or ends.
    virtual void showCommandsState() {}

protected:
    CollageCreatorController& controller() const { return m_controller; }
    // Changes the collage (unless a job runs), except while the box is showing values.
    void changeCollage(const std::function<void(Collage&)>& change);
    // Runs show with the controls' own change signals ignored.
    void showing(const std::function<void()>& show);
    // Runs a controller command for a control (except while the box is showing values), then
    // shows the values again, since a command may leave the collage as it was.
    void command(const std::function<void()>& run);

private:
    CollageCreatorController& m_controller;
    bool m_showing = false;
};

}  // namespace quillon
