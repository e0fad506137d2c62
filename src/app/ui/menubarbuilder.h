#pragma once

#include <QKeySequence>
#include <QString>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace quillon {

// Builds a project window's menu bar in one place: every menu and every command of the
// application, each action named (objectName) after the command it sends, such as
// "generateMosaicLayout" or "exportAsJpeg". Actions start disabled; whoever carries a command
// out connects its action with connectAction, which enables it. So a new command needs one line
// here and its connection where it is implemented.
class MenuBarBuilder {
public:
    MenuBarBuilder() = delete;

    // A new menu bar for window, owned by it.
    static QMenuBar* build(QWidget* window);

    // The action of a command in window's menus; null when there is none.
    static QAction* actionNamed(const QWidget* window, const QString& name);
    // The submenu named name ("openRecentMenu", "shareMenu").
    static QMenu* menuNamed(const QWidget* window, const QString& name);

    // Enables the command's action and calls slot when it is triggered; answers the action.
    template <class Receiver, class Slot>
    static QAction* connectAction(const QWidget* window, const QString& name,
                                  const Receiver* receiver, Slot slot);
};

}  // namespace quillon

#include <QAction>
#include <QObject>

namespace quillon {

template <class Receiver, class Slot>
QAction* MenuBarBuilder::connectAction(const QWidget* window, const QString& name,
                                       const Receiver* receiver, Slot slot) {
    QAction* action = actionNamed(window, name);
    if (!action) return nullptr;
    action->setEnabled(true);
    QObject::connect(action, &QAction::triggered, receiver, slot);
    return action;
}

}  // namespace quillon
