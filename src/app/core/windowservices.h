#pragma once

#include "app/core/desktopsharing.h"
#include "app/core/urlopener.h"
#include "document/collageexporter.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace quillon {

// How an alert presents itself: a warning for what went wrong or needs care, information for
// a plain choice.
enum class AlertStyle { Warning, Informational };

// A window-modal alert: a message, an informative text and its buttons, the first of which is
// the default one and the last of which Escape chooses.
struct AlertRequest {
    QString messageText;
    QString informativeText;
    QStringList buttons;
    AlertStyle style = AlertStyle::Warning;
};

// A window-modal panel that chooses existing files or folders.
struct OpenPanelRequest {
    QString title;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    // Name patterns of the files offered ("*.jpg"); empty offers every file.
    QStringList allowedFilePatterns;
};

// A window-modal panel that names a file to write.
struct SavePanelRequest {
    QString title;
    QString suggestedName;
    // Name patterns of the files offered, and the suffix added when the name has none.
    QStringList allowedFilePatterns;
    QString defaultSuffix;
};

// The panel that names the picture an export writes, with its accessory: the picture type
// (JPEG, PNG, TIFF), the JPEG quality (shown for JPEG) and the TIFF compression (shown for TIFF).
// The file name follows the type chosen.
struct ExportPanelRequest {
    QString title;
    // The folder the panel opens in, and a file name without its extension.
    QString directory;
    QString suggestedName;
    ExportType type = ExportType::Jpeg;
    // 0..1.
    double jpegCompression = 0.96;
    // 0 none, 1 LZW, 2 PackBits.
    qint64 tiffCompression = 1;
};

// What the export panel ends with: the file (empty when the user cancelled) and the accessory's
// values, which the project keeps either way, as the panel's controls are bound to them.
struct ExportPanelAnswer {
    QString path;
    ExportType type = ExportType::Jpeg;
    double jpegCompression = 0.96;
    qint64 tiffCompression = 1;
};

// What a project window's controller asks of its window beyond redrawing: alerts, panels, web
// links and the desktop's sharing services, the progress sheet and the busy spinner. The window
// implements it with widgets; tests use a recorder that answers at once.
//
// Every request comes on the GUI thread. Alerts and panels are window-modal and answer through
// their completion later, on the GUI thread, never from inside the request.
class WindowServices {
public:
    virtual ~WindowServices() = default;

    // The completion (when given) hears the index of the button chosen.
    virtual void showAlert(const AlertRequest& alert,
                           std::function<void(int button)> completion = {}) = 0;
    // The completion hears the paths chosen; none when the user cancelled.
    virtual void runOpenPanel(const OpenPanelRequest& panel,
                              std::function<void(const QStringList& paths)> completion) = 0;
    // The completion hears the path chosen; empty when the user cancelled.
    virtual void runSavePanel(const SavePanelRequest& panel,
                              std::function<void(const QString& path)> completion) = 0;
    virtual void runExportPanel(const ExportPanelRequest& panel,
                                std::function<void(const ExportPanelAnswer& answer)> completion) = 0;
    virtual UrlOpener& urlOpener() = 0;
    // The desktop's mail composer, desktop picture and picture viewer.
    virtual DesktopSharing& desktopSharing() = 0;

    // The sheet that covers the window while a job runs.
    virtual void showProgressSheet(const QString& title, const QString& explanation) = 0;
    virtual void setProgressSheetExplanation(const QString& explanation) = 0;
    virtual void endProgressSheet() = 0;

    // The window's small busy indicator; the next canvas draw stops it.
    virtual void startBusySpinner() = 0;
    virtual void stopBusySpinner() = 0;

    // A short text shown over the window for two seconds.
    virtual void showPopUpNotification(const QString& text) = 0;
};

}  // namespace quillon
