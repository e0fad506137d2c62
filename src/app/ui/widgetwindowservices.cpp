/*
 * Carries out the window services a controller asks for, using Qt widgets parented to the project
 * window. Every message box and file panel is created on the heap, deleted on close, opened with
 * open() so the call returns at once, and answers its completion from its finished signal. The
 * progress sheet, spinner and notification widgets are held by reference and only shown, hidden or
 * filled with text here. The notification hides itself through a single-shot timer that each new
 * notification restarts.
 */
#include "app/ui/widgetwindowservices.h"

#include "app/core/xdgdesktopsharing.h"
#include "app/ui/picturepanel.h"
#include "app/ui/progresssheet.h"
#include "app/ui/pvsaveaccessoryview.h"
#include "app/ui/savepanel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace quillon {

// The timer is parented to the window, which deletes it. Desktop sharing starts as
// XdgDesktopSharing until setDesktopSharing replaces it.
WidgetWindowServices::WidgetWindowServices(QWidget& window, ProgressSheet& sheet, QWidget& spinner,
                                           QWidget& notificationView, QLabel& notificationText)
    : m_window(window),
      m_sheet(sheet),
      m_spinner(spinner),
      m_notificationView(notificationView),
      m_notificationText(notificationText),
      m_notificationTimer(new QTimer(&window)),
      m_desktopSharing(std::make_unique<XdgDesktopSharing>()) {
    // Single-shot, so one timeout hides the view and nothing repeats. The notification view and
    // spinner start hidden until asked for.
    m_notificationTimer->setSingleShot(true);
    QObject::connect(m_notificationTimer, &QTimer::timeout, &m_notificationView, &QWidget::hide);
    m_notificationView.hide();
    m_spinner.hide();
}

WidgetWindowServices::~WidgetWindowServices() = default;

void WidgetWindowServices::setDesktopSharing(std::unique_ptr<DesktopSharing> sharing) {
    // A null sharing is ignored, so desktopSharing() always has an object to dereference.
    if (sharing) m_desktopSharing = std::move(sharing);
}

void WidgetWindowServices::setUrlOpener(std::unique_ptr<UrlOpener> opener) {
    // Passing null brings back the default DesktopUrlOpener, since urlOpener() falls back to it.
    m_otherUrlOpener = std::move(opener);
}

// The first button takes the accept role and is the default; every later one takes the reject
// role, and the last is the escape button. The completion gets the index of the clicked button.
// For {"Save", "Cancel"}, Cancel or Escape gives 1, and a close that clicks none of them also
// gives the last index.
void WidgetWindowServices::showAlert(const AlertRequest& alert,
                                     std::function<void(int)> completion) {
    auto* box = new QMessageBox(&m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(alert.style == AlertStyle::Informational ? QMessageBox::Information
                                                          : QMessageBox::Warning);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    // An empty list becomes a single "OK", so added is never empty and front() and back() are
    // valid.
    const QStringList buttons =
        alert.buttons.isEmpty() ? QStringList{QMessageBox::tr("OK")} : alert.buttons;
    std::vector<QAbstractButton*> added;
    for (int i = 0; i < buttons.size(); ++i) {
        added.push_back(
            box->addButton(buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    }
    // addButton returns QAbstractButton, while setDefaultButton takes a QPushButton, hence the
    // cast.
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
    // A rejected panel answers an empty list.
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
    auto* dialog = new SavePanel(&m_window, panel.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Patterns are joined with spaces: {"*.png", "*.jpg"} becomes "*.png *.jpg". An empty list
    // leaves the panel's own filter in place.
    if (!panel.allowedFilePatterns.isEmpty()) {
        dialog->setNameFilter(panel.allowedFilePatterns.join(QLatin1Char(' ')));
    }
    dialog->setDefaultSuffix(panel.defaultSuffix);
    dialog->selectFile(panel.suggestedName);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, completion = std::move(completion)](int result) {
                         // A cancelled panel answers an empty path.
                         completion(result == QDialog::Accepted ? dialog->chosenPath()
                                                                : QString());
                     });
    dialog->open();
}

namespace {

// "JPEG picture (*.jpg *.jpeg)" and the like.
QString exportNameFilter(ExportType type) {
    QStringList patterns;
    // Suffixes {"jpg", "jpeg"} give the patterns "*.jpg *.jpeg".
    for (const QString& suffix : exportFileSuffixes(type)) patterns << QStringLiteral("*.") + suffix;
    // QT_TRANSLATE_NOOP only marks the names for translation; they are translated when the filter
    // is built. The array is indexed by int(type), so its order is JPEG, PNG, TIFF.
    const char* names[] = {QT_TRANSLATE_NOOP("WidgetWindowServices", "JPEG picture"),
                           QT_TRANSLATE_NOOP("WidgetWindowServices", "PNG picture"),
                           QT_TRANSLATE_NOOP("WidgetWindowServices", "TIFF picture")};
    return QStringLiteral("%1 (%2)")
        .arg(QCoreApplication::translate("WidgetWindowServices", names[int(type)]),
             patterns.join(QLatin1Char(' ')));
}

// The panel offers only the type's files and gives a typed name its extension.
void allowFileType(QFileDialog& dialog, ExportType type) {
    dialog.setNameFilter(exportNameFilter(type));
    dialog.setDefaultSuffix(exportFileSuffixes(type).first());
    // Looks for the non-native QFileDialog's file-name field by its object name. When it isn't
    // found, or nothing has been typed, the name is left as it is.
    if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        const QString typed = name->text();
        if (!typed.isEmpty()) {
            // QFileInfo takes the text after the last dot. Switching "beach.png" to JPEG gives
            // base "beach" and then "beach.jpg"; "beach" with no suffix also becomes "beach.jpg".
            const QString suffix = QFileInfo(typed).suffix();
            const QString base =
                suffix.isEmpty() ? typed : typed.left(typed.size() - suffix.size() - 1);
            name->setText(base + QLatin1Char('.') + exportFileSuffixes(type).first());
        }
    }
}

}  // namespace

void WidgetWindowServices::runExportPanel(const ExportPanelRequest& panel,
                                          std::function<void(const ExportPanelAnswer&)> completion) {
    // The accessory is a child of the dialog, so WA_DeleteOnClose frees both together. The accept
    // button is labelled Export.
    auto* dialog = new SavePanel(&m_window, panel.title);
    dialog->setObjectName(QStringLiteral("exportPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setLabelText(QFileDialog::Accept, QCoreApplication::translate("WidgetWindowServices",
                                                                          "Export"));
    auto* accessory = new PVSaveAccessoryView(dialog);
    accessory->setCurrentFileType(panel.type);
    accessory->setJpegCompression(panel.jpegCompression);
    accessory->setTiffCompression(panel.tiffCompression);
    // The file panel's own widgets lie in a grid; the accessory takes a row of its own below.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    }
    // A directory that is empty or no longer exists is ignored, and the panel keeps its own
    // starting directory.
    if (!panel.directory.isEmpty() && QFileInfo(panel.directory).isDir()) {
        dialog->setDirectory(panel.directory);
    }
    // The suggested name gets the first suffix of the starting type. allowFileType then sets the
    // filter and default suffix to match.
    dialog->selectFile(panel.suggestedName + QLatin1Char('.') +
                       exportFileSuffixes(panel.type).first());
    allowFileType(*dialog, panel.type);
    // The file type is read from the accessory each time a name is completed, so a later change in
    // the pop-up is honoured.
    dialog->setNameCompletion([accessory](const QString& name) {
        return exportFilePath(name, accessory->currentFileType());
    });
    // Every type change in the accessory refilters the panel and rewrites the typed name's
    // extension.
    QObject::connect(accessory, &PVSaveAccessoryView::fileTypeChanged, dialog,
                     [dialog](ExportType type) { allowFileType(*dialog, type); });
    QObject::connect(
        dialog, &QDialog::finished, dialog,
        [dialog, accessory, completion = std::move(completion)](int result) {
            // Type and compression settings are answered even when the panel is cancelled; the
            // path is filled in only when it is accepted.
            ExportPanelAnswer answer;
            answer.type = accessory->currentFileType();
            answer.jpegCompression = accessory->jpegCompression();
            answer.tiffCompression = accessory->tiffCompression();
            if (result == QDialog::Accepted) answer.path = dialog->chosenPath();
            completion(answer);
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

// adjustSize fits the view to the new text, and raise keeps it above the window's other children.
void WidgetWindowServices::showPopUpNotification(const QString& text) {
    m_notificationText.setText(text);
    m_notificationView.adjustSize();
    m_notificationView.show();
    m_notificationView.raise();
    // A second text within the two seconds stays its own two seconds.
    m_notificationTimer->start(kNotificationMilliseconds);
}

}  // namespace quillon
