/*
 * Wires the project window's outward commands to its controller. Four named menu actions call
 * controller slots directly, while printing and sharing come back to this object to show panels.
 * Printing runs in steps: the controller signals printPanelRequested, runPrintPanel shows a
 * window-modal dialog, and on acceptance printOn asks the controller to print and raises an alert
 * on failure. The share menu is rebuilt from the controller's list each time it opens and is
 * shared with the toolbar button. This object and both sheets are children of the window, so they
 * live as long as it does.
 */
#include "app/ui/outwardcommands.h"

#include "app/core/collagecreatorcontroller.h"
#include "app/core/projectdocument.h"
#include "app/core/windowservices.h"
#include "app/ui/menubarbuilder.h"
#include "app/ui/picturearrangementsheet.h"
#include "app/ui/templateinfosheet.h"

#include <QIcon>
#include <QMainWindow>
#include <QMenu>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>

namespace quillon {

OutwardCommands::OutwardCommands(CollageCreatorController& controller, WindowServices& services,
                                 QMainWindow& window)
    : QObject(&window),
      m_controller(controller),
      m_services(services),
      m_window(window),
      m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      m_arrangementSheet(new PictureArrangementSheet(controller, &window)),
      m_templateSheet(new TemplateInfoSheet(controller, &window)) {
    setObjectName(QStringLiteral("outwardCommands"));
    CollageCreatorController* c = &controller;
    MenuBarBuilder::connectAction(&window, QStringLiteral("printDocument"), c,
                                  &CollageCreatorController::printDocument);
    MenuBarBuilder::connectAction(&window, QStringLiteral("exportPictureArrangementMenuItem"), c,
                                  &CollageCreatorController::exportPictureArrangement);
    MenuBarBuilder::connectAction(&window, QStringLiteral("copyPictureArrangementToPasteboard"), c,
                                  &CollageCreatorController::copyPictureArrangementToPasteboard);
    MenuBarBuilder::connectAction(&window, QStringLiteral("templateInfoChange"), c,
                                  &CollageCreatorController::templateInfoChange);
    connect(c, &CollageCreatorController::printPanelRequested, this,
            &OutwardCommands::runPrintPanel);

    // One menu serves File > Share and the toolbar's button; it lists what the desktop offers
    // when it opens.
    m_shareMenu = MenuBarBuilder::menuNamed(&window, QStringLiteral("shareMenu"));
    // Without a share menu the toolbar button is left as it is, with no menu.
    if (m_shareMenu) {
        m_shareMenu->setEnabled(true);
        connect(m_shareMenu, &QMenu::aboutToShow, this, &OutwardCommands::fillShareMenu);
        // Filled once now, so the menu and the button hold entries before the first opening.
        fillShareMenu();
        if (auto* button =
                window.findChild<QToolButton*>(QStringLiteral("shareFromToolbarButton"))) {
            button->setMenu(m_shareMenu);
            // InstantPopup opens the menu on any press, since the button has no action of its own.
            button->setPopupMode(QToolButton::InstantPopup);
            button->setEnabled(true);
        }
    }
}

OutwardCommands::~OutwardCommands() = default;

void OutwardCommands::fillShareMenu() {
    // addAction makes the menu own its actions, so clear deletes the old entries with their
    // connections and entries never pile up across openings.
    m_shareMenu->clear();
    for (const CollageCreatorController::ShareMenuItem& item : m_controller.shareMenuItems()) {
        QAction* action = m_shareMenu->addAction(QIcon::fromTheme(item.iconName), item.title);
        // Each entry is named from its service's integer value: a service whose value is 3 gives
        // share3.
        action->setObjectName(QStringLiteral("share%1").arg(int(item.service)));
        // The service is captured by value so the entry still works after item is gone; the
        // controller is the context, so the connection ends if it is destroyed.
        const auto service = item.service;
        connect(action, &QAction::triggered, &m_controller,
                [c = &m_controller, service] { c->share(service); });
    }
}

void OutwardCommands::runPrintPanel() {
    // The controller has just taken the orientation from the collage; the panel shows it and
    // the user may still turn the page.
    m_printer->setPageOrientation(m_controller.document().printOrientation());
    // Made fresh for each print and deleted when closed; the printer outlives it.
    auto* dialog = new QPrintDialog(m_printer.get(), &m_window);
    dialog->setObjectName(QStringLiteral("printPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal and shown with open(), so only this window is blocked and the call returns at
    // once; the printing happens in the accepted slot.
    dialog->setWindowModality(Qt::WindowModal);
    // A mosaic is one page.
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog->setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    // The returned flag is dropped here, since a failure already shows an alert.
    connect(dialog, &QDialog::accepted, this, [this] { printOn(*m_printer); });
    dialog->open();
}

bool OutwardCommands::printOn(QPrinter& printer) {
    const Status printed = m_controller.printMosaic(printer);
    if (!printed) {
        // The error's title and message go into an alert on the window with a single OK button.
        m_services.showAlert(
            AlertRequest{printed.error().title, printed.error().message, {tr("OK")}});
    }
    return printed.ok();
}

}  // namespace quillon
