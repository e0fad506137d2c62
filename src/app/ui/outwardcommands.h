#pragma once

#include "base/result.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QMainWindow;
class QMenu;
class QPrinter;

namespace quillon {

class CollageCreatorController;
class PictureArrangementSheet;
class TemplateInfoSheet;
class WindowServices;

// The project window's commands that send the mosaic out: the share menu (File > Share and the
// toolbar's Share button), File > Print with its print panel, File > Export Picture
// Arrangement with its sheet, Copy Picture Arrangement, and File > Template Information with
// its sheet. It connects the window's actions to the controller and shows what the controller
// asks for.
class OutwardCommands : public QObject {
    Q_OBJECT
public:
    OutwardCommands(CollageCreatorController& controller, WindowServices& services,
                    QMainWindow& window);
    ~OutwardCommands() override;

    // The print panel's printer: its settings stay from one print to the next.
    QPrinter& printer() const { return *m_printer; }
    // Prints the mosaic on printer as the print panel does when the user accepts it; a failure
    // is said in an alert on the window.
    bool printOn(QPrinter& printer);

    PictureArrangementSheet& pictureArrangementSheet() const { return *m_arrangementSheet; }
    TemplateInfoSheet& templateInfoSheet() const { return *m_templateSheet; }

private:
    void fillShareMenu();
    void runPrintPanel();

    CollageCreatorController& m_controller;
    WindowServices& m_services;
    QMainWindow& m_window;
    QPointer<QMenu> m_shareMenu;
    std::unique_ptr<QPrinter> m_printer;
    PictureArrangementSheet* m_arrangementSheet = nullptr;
    TemplateInfoSheet* m_templateSheet = nullptr;
};

}  // namespace quillon
