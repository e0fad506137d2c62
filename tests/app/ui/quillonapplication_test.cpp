/*
 * Checks that an exception thrown from an event handler is caught and shown in a message box
 * carrying its text, and that events are still dispatched afterwards. ThrowingObject throws only
 * for QEvent::User and passes every other event to QObject.
 */
#include "app/ui/quillonapplication.h"

#include "core/fakewindowservices.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillon {
namespace {

class ThrowingObject : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw std::runtime_error("the handler broke");
        return QObject::event(event);
    }
};

TEST(QuillonApplication, AThrowInAnEventHandlerIsShownAndTheApplicationGoesOn) {
    ThrowingObject object;
    // postEvent takes ownership of the heap-allocated event, and the throw happens once the event
    // loop delivers it.
    QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    QMessageBox* shown = nullptr;
    ASSERT_TRUE(testing::processEventsUntil(
        [&] {
            // The box is a top-level widget, so each visible QMessageBox among them is a
            // candidate.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible()) shown = box;
            }
            return shown != nullptr;
        },
        10000));
    EXPECT_TRUE(shown->informativeText().contains(QStringLiteral("the handler broke")));
    shown->button(QMessageBox::Ok)->click();
    // Still serving events.
    bool later = false;
    // A queued call runs only if the event loop still dispatches after the box is dismissed.
    QMetaObject::invokeMethod(
        &object, [&] { later = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(testing::processEventsUntil([&] { return later; }));
}

}  // namespace
}  // namespace quillon
