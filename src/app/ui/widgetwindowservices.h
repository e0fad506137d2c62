#pragma once

#include "app/core/windowservices.h"
#include "app/ui/desktopurlopener.h"

#include <memory>

#include <QPointer>

class QLabel;
class QTimer;
class QWidget;

namespace quillon {

class ProgressSheet;

// The services a project window's controller asks for, made of widgets: window-modal message
// boxes and file panels, the progress sheet, the toolbar's spinner and the pop-up notification.
// Nothing here waits in a nested event loop: every panel answers through its completion.
class WidgetWindowServices : public WindowServices {
public:
    WidgetWindowServices(QWidget& window, ProgressSheet& sheet, QWidget& spinner,
                         QWidget& notificationView, QLabel& notificationText);
    ~WidgetWindowServices() override;

    void showAlert(const AlertRequest& alert,
                   std::function<void(int button)> completion = {}) override;
    void runOpenPanel(const OpenPanelRequest& panel,
                      std::function<void(const QStringList& paths)> completion) override;
    void runSavePanel(const SavePanelRequest& panel,
                      std::function<void(const QString& path)> completion) override;
    // A file panel with the PVSaveAccessoryView below it; the allowed file type and the typed
    // name's extension follow the type pop-up.
    void runExportPanel(const ExportPanelRequest& panel,
                        std::function<void(const ExportPanelAnswer& answer)> completion) override;
    // The desktop's default handlers (DesktopUrlOpener), unless another was set.
    UrlOpener& urlOpener() override { return m_otherUrlOpener ? *m_otherUrlOpener : m_urlOpener; }
    void setUrlOpener(std::unique_ptr<UrlOpener> opener);
    // The desktop's own tools (XdgDesktopSharing), unless another was set.
    DesktopSharing& desktopSharing() override { return *m_desktopSharing; }
    void setDesktopSharing(std::unique_ptr<DesktopSharing> sharing);

    void showProgressSheet(const QString& title, const QString& explanation) override;
    void setProgressSheetExplanation(const QString& explanation) override;
    void endProgressSheet() override;

    void startBusySpinner() override;
    void stopBusySpinner() override;

    void showPopUpNotification(const QString& text) override;

    static constexpr int kNotificationMilliseconds = 2000;

private:
    QWidget& m_window;
    ProgressSheet& m_sheet;
    QWidget& m_spinner;
    QWidget& m_notificationView;
    QLabel& m_notificationText;
    QTimer* m_notificationTimer;
    DesktopUrlOpener m_urlOpener;
    std::unique_ptr<UrlOpener> m_otherUrlOpener;
    std::unique_ptr<DesktopSharing> m_desktopSharing;
};

}  // namespace quillon
