/*
 * An open panel built from an OpenPanelRequest, which picks directory, single-file or
 * multiple-file mode. It always uses Qt's own dialog widget so its views can be reached. When
 * files and folders are both allowed, accept gathers the paths straight from the list view's
 * selection and accepts if they all exist. done falls back to the dialog's selected files, so
 * chosenPaths holds an answer on acceptance.
 */
#include "app/ui/picturepanel.h"

#include "app/core/windowservices.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QListView>
#include <QTreeView>

namespace quillon {

PicturePanel::PicturePanel(QWidget* window, const OpenPanelRequest& request)
    : QFileDialog(window, request.title) {
    setWindowModality(Qt::WindowModal);
    // The native dialog has no widgets to reach, and the selection modes and list view used below
    // exist only in Qt's own.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    m_filesAndFolders = request.canChooseFiles && request.canChooseDirectories;
    // Folders alone give Directory mode; files, with or without folders, give a file mode, which
    // the files-and-folders case widens below.
    if (request.canChooseDirectories && !request.canChooseFiles) {
        setFileMode(QFileDialog::Directory);
    } else {
        setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                    : QFileDialog::ExistingFile);
    }
    if (!request.allowedFilePatterns.isEmpty()) {
        // The patterns are joined by spaces into one filter: *.png and *.jpg give Pictures (*.png
        // *.jpg).
        setNameFilter(tr("Pictures (%1)").arg(request.allowedFilePatterns.join(QLatin1Char(' '))));
    }
    if (m_filesAndFolders) {
        // Folders may be chosen beside files: their pictures are taken.
        for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
            // Both the list and the detail view get the mode; other item views inside the dialog
            // are left alone.
            if (qobject_cast<QListView*>(view) || qobject_cast<QTreeView*>(view)) {
                view->setSelectionMode(request.allowsMultipleSelection
                                           ? QAbstractItemView::ExtendedSelection
                                           : QAbstractItemView::SingleSelection);
            }
        }
    }
}

void PicturePanel::accept() {
    if (m_filesAndFolders) {
        QStringList chosen;
        if (auto* list = findChild<QListView*>(QStringLiteral("listView"))) {
            // The selection can hold one index per column of the detail view, so only column 0 is
            // kept to list each path once.
            for (const QModelIndex& index : list->selectionModel()->selectedIndexes()) {
                const auto* model = qobject_cast<const QFileSystemModel*>(index.model());
                if (model && index.column() == 0) chosen << model->filePath(index);
            }
        }
        // A typed name or a selection the view did not hold: the dialog's own answer.
        if (chosen.isEmpty()) chosen = selectedFiles();
        // An empty choice never counts as all existing, so it goes to the base accept.
        bool allExist = !chosen.isEmpty();
        for (const QString& path : chosen) allExist = allExist && QFileInfo::exists(path);
        if (allExist) {
            m_chosen = chosen;
            // Calls QDialog's accept directly so that QFileDialog's own checks on the selection
            // are skipped.
            QDialog::accept();
            return;
        }
    }
    // Other panels, and choices with a missing path, go through QFileDialog's usual checks.
    QFileDialog::accept();
}

void PicturePanel::done(int result) {
    // The completion reads the paths when the panel finishes, inside done.
    if (result == QDialog::Accepted && m_chosen.isEmpty()) m_chosen = selectedFiles();
    QFileDialog::done(result);
}

}  // namespace quillon
