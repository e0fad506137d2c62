#include "app/ui/savepanel.h"

#include "document/packagepath.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <unistd.h>

namespace quillon {

namespace {

// A folder typed as the panel's folder, the home folder ("~", "~/...") or an absolute path
// means; cleaned as every path that comes in is, so that ".." goes up where the system goes.
QString folderOfTyped(const QString& folder, const QString& typed) {
    QString path;
    if (typed == u"~" || typed.startsWith(u"~/")) {
        path = QDir::homePath() + typed.sliced(1);
    } else if (typed.startsWith(u'/')) {
        path = typed;
    } else {
        path = folder + u'/' + typed;
    }
    return PackagePath::clean(path);
}

// The longest file name, in bytes, that the folder's file system takes.
qsizetype longestNameIn(const QString& folder) {
    const long longest = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return longest > 0 ? qsizetype(longest) : 255;
}

}  // namespace

SavePanel::SavePanel(QWidget* window, const QString& title) : QFileDialog(window, title) {
    setWindowModality(Qt::WindowModal);
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    m_name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (m_name) m_name->installEventFilter(this);
}

Result<QString> SavePanel::pathForTypedName(const QString& folder, const QString& typed,
                                            const NameCompletion& completion) {
    const qsizetype slash = typed.lastIndexOf(u'/');
    const QString name = typed.sliced(slash + 1);
    const QString into =
        slash < 0 ? PackagePath::clean(folder) : folderOfTyped(folder, typed.first(slash + 1));
    if (!QFileInfo(into).isDir()) {
        return Error{tr("The folder \u201C%1\u201D does not exist.").arg(into),
                     tr("Choose a folder that exists, or type the name alone.")};
    }
    const QString fileName = completion ? completion(name) : name;
    if (name.isEmpty() || fileName == u"." || fileName == u"..") {
        return Error{tr("The name \u201C%1\u201D cannot be used.").arg(name),
                     tr("Choose another name.")};
    }
    const qsizetype longest = longestNameIn(into);
    if (QFile::encodeName(fileName).size() > longest) {
        return Error{tr("The name \u201C%1\u201D is too long.").arg(fileName),
                     tr("A name here can hold at most %1 bytes; this one needs %2. Choose a "
                        "shorter name.")
                         .arg(longest)
                         .arg(QFile::encodeName(fileName).size())};
    }
    return (into == u"/" ? into : into + u'/') + fileName;
}

QString SavePanel::completedName(const QString& name) const {
    if (m_completion) return m_completion(name);
    const QString suffix = defaultSuffix();
    if (suffix.isEmpty() || name.endsWith(u'.' + suffix)) return name;
    return name + u'.' + suffix;
}

void SavePanel::accept() {
    QString typed = m_name ? m_name->text() : QString();
    // A trailing slash after a name that is already the file's ("Trip.quillonproj/", as a shell
    // completes a package) still names that file.
    while (typed.size() > 1 && typed.endsWith(u'/')) {
        const QString bare = typed.chopped(1);
        const QString bareName = bare.sliced(bare.lastIndexOf(u'/') + 1);
        if (bareName.isEmpty() || completedName(bareName) != bareName) break;
        typed = bare;
    }
    if (typed.isEmpty()) return;
    const QString folder = directory().absolutePath();
    // A typed folder, ".." included, is a place to go, as in every file panel; a package, which
    // is a folder too, is a file to replace.
    const QString name = typed.sliced(typed.lastIndexOf(u'/') + 1);
    const QString place = folderOfTyped(folder, typed);
    if (QFileInfo(place).isDir() && (name.isEmpty() || completedName(name) != name)) {
        setDirectory(place);
        m_name->clear();
        return;
    }
    const Result<QString> path = pathForTypedName(
        folder, typed, [this](const QString& typedName) { return completedName(typedName); });
    if (!path) {
        showRefusal(path.error());
        return;
    }
    const QFileInfo target(path.value());
    if (target.exists() || target.isSymLink()) {
        askToReplace(path.value());
        return;
    }
    finish(path.value());
}

bool SavePanel::eventFilter(QObject* watched, QEvent* event) {
    // Return in the name field saves, also when the panel's own check has turned its button off
    // (a name it cannot read, or one too long): the user then hears why.
    if (watched == m_name && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QCompleter* completer = m_name->completer();
        const bool completing = completer && completer->popup() && completer->popup()->isVisible();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !completing) {
            accept();
            return true;
        }
    }
    return QFileDialog::eventFilter(watched, event);
}

void SavePanel::showRefusal(const Error& error) {
    auto* box =
        new QMessageBox(QMessageBox::Warning, windowTitle(), error.title, QMessageBox::Ok, this);
    box->setInformativeText(error.message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void SavePanel::askToReplace(const QString& path) {
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                tr("\u201C%1\u201D already exists. Do you want to replace it?")
                                    .arg(QFileInfo(path).fileName()),
                                QMessageBox::NoButton, this);
    box->setInformativeText(tr("Replacing it overwrites what it holds now."));
    QPushButton* replace = box->addButton(tr("Replace"), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, [this, box, replace, path](int) {
        if (box->clickedButton() == replace) finish(path);
    });
    box->open();
}

void SavePanel::finish(const QString& path) {
    m_chosen = path;
    // The file dialog's own accept would read the name again, by its own rules.
    QDialog::accept();
}

}  // namespace quillon
