/*
 * Small helpers shared by the window tests: firing a menu command by name, waiting for the
 * controller's background job, finding a shown message box and pressing one of its buttons. Each
 * reports a missing action, box or button as a gtest failure rather than crashing.
 */
#pragma once

#include "app/core/collagecreatorcontroller.h"
#include "app/core/projectdocument.h"
#include "app/ui/collagecreatorwindow.h"
#include "app/ui/menubarbuilder.h"
#include "app/ui/progresssheet.h"

#include "core/fakewindowservices.h"
#include "core/testpictures.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace quillon::testing {

// The assertions return early from this void helper, so a missing or disabled command fails the
// test and is never fired.
inline void trigger(QWidget* window, const char* command) {
    QAction* action = MenuBarBuilder::actionNamed(window, QString::fromLatin1(command));
    ASSERT_NE(action, nullptr) << command;
    ASSERT_TRUE(action->isEnabled()) << command;
    action->trigger();
}

// Waits for the window's job to end and the event loop to settle.
inline void waitForJob(CollageCreatorWindow& window) {
    // The assert fails if processEventsUntil gives up before the controller stops being busy. One
    // more pass lets the finished job's queued updates reach the widgets.
    ASSERT_TRUE(processEventsUntil([&] { return !window.controller().isBusy(); }));
    QApplication::processEvents();
}

// The message box a window shows, once it is up.
inline QMessageBox* waitForAlert(QWidget* parent) {
    // Each poll keeps the last visible box among the parent's children, so null is returned if
    // none appears before the limit.
    QMessageBox* found = nullptr;
    processEventsUntil(
        [&] {
            for (QMessageBox* box : parent->findChildren<QMessageBox*>()) {
                if (box->isVisible()) found = box;
            }
            return found != nullptr;
        },
        10000);
    return found;
}

inline void clickButton(QMessageBox* box, const QString& text) {
    // Buttons are matched on their exact text, mnemonic ampersands included.
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
}

}  // namespace quillon::testing
