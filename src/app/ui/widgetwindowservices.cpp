#include "app/ui/widgetwindowservices.h"

#include "app/core/xdgdesktopsharing.h"
#include "app/ui/picturepanel.h"
#include "app/ui/progresssheet.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace quillon {

WidgetWindowServices::WidgetWindowServices(QWidget& window, ProgressSheet& sheet, QWidget& spinner,
                                           QWidget& notificationView, QLabel& notificationText)
    : m_window(window),
      m_sheet(sheet),
      m_spinner(spinner),
      m_notificationView(notificationView),
      m_notificationText(notificationText),
      m_notificationTimer(new QTimer(&window)),
      m_desktopSharing(std::make_unique<XdgDesktopSharing>()) {
    m_notificationTimer->setSingleShot(true);
    QObject::connect(m_notificationTimer, &QTimer::timeout, &m_notificationView, &QWidget::hide);
    m_notificationView.hide();
    m_spinner.hide();
}

WidgetWindowServices::~WidgetWindowServices() = default;

void WidgetWindowServices::setDesktopSharing(std::unique_ptr<DesktopSharing> sharing) {
    if (sharing) m_desktopSharing = std::move(sharing);
}

void WidgetWindowServices::showAlert(const AlertRequest& alert,
                                     std::function<void(int)> completion) {
    auto* box = new QMessageBox(&m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    const QStringList buttons =
        alert.buttons.isEmpty() ? QStringList{QMessageBox::tr("OK")} : alert.buttons;
    std::vector<QAbstractButton*> added;
    for (int i = 0; i < buttons.size(); ++i) {
        added.push_back(
            box->addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    box->setDefaultButton(qobject_cast<QPushButton*>(added.front()));
    box->setEscapeButton(added.back());
    QObject::connect(
        box, &QMessageBox::finished, box, [box, added, completion = std::move(completion)](int) {
            if (!completion) return;
            const auto chosen = std::find(added.begin(), added.end(), box->clickedButton());
            completion(chosen == added.end() ? int(added.size()) - 1 : int(chosen - added.begin()));
        });
    box->open();
}

void WidgetWindowServices::runOpenPanel(const OpenPanelRequest& panel,
                                        std::function<void(const QStringList&)> completion) {
    auto* dialog = new PicturePanel(&m_window, panel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(
        dialog, &QDialog::finished, dialog,
        [dialog, completion = std::move(completion)](int result) {
            completion(result == QDialog::Accepted ? dialog->chosenPaths() : QStringList());
        });
    dialog->open();
}

void WidgetWindowServices::runSavePanel(const SavePanelRequest& panel,
                                        std::function<void(const QString&)> completion) {
    auto* dialog = new QFileDialog(&m_window, panel.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!panel.allowedFilePatterns.isEmpty()) {
        dialog->setNameFilter(panel.allowedFilePatterns.join(QLatin1Char(' ')));
    }
    dialog->setDefaultSuffix(panel.defaultSuffix);
    dialog->selectFile(panel.suggestedName);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, completion = std::move(completion)](int result) {
                         const QStringList chosen = dialog->selectedFiles();
                         completion(result == QDialog::Accepted && !chosen.isEmpty()
                                        ? chosen.first()
                                        : QString());
                     });
    dialog->open();
}

void WidgetWindowServices::showProgressSheet(const QString& title, const QString& explanation) {
    m_sheet.showSheetMessagePanel(title, explanation);
}

void WidgetWindowServices::setProgressSheetExplanation(const QString& explanation) {
    m_sheet.setExplanation(explanation);
}

void WidgetWindowServices::endProgressSheet() { m_sheet.endSheetMessagePanel(); }

void WidgetWindowServices::startBusySpinner() { m_spinner.show(); }

void WidgetWindowServices::stopBusySpinner() { m_spinner.hide(); }

void WidgetWindowServices::showPopUpNotification(const QString& text) {
    m_notificationText.setText(text);
    m_notificationView.adjustSize();
    m_notificationView.show();
    m_notificationView.raise();
    // A second text within the two seconds stays its own two seconds.
    m_notificationTimer->start(kNotificationMilliseconds);
}

}  // namespace quillon
