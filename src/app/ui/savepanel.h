#pragma once

#include "base/result.h"

#include <QFileDialog>
#include <QString>

#include <functional>

class QLineEdit;

namespace quillon {

// A window-modal panel that names the file a save writes: the name typed is the name saved, in
// the folder the panel shows, whatever characters it holds. The plain file dialog reads a name
// holding a double quote as a list of quoted names and saves under one of them, and takes a name
// that the folder holds as a folder (a project package) for a place to go. A name that no file
// can take gets a message in the panel and the panel stays open, and a file or package that
// exists is replaced only once the user says so. A typed path ("sub/name", "/folder/name",
// "~/name") names its folder and the name in it; a typed folder, or "..", is gone to.
class SavePanel : public QFileDialog {
    Q_OBJECT
public:
    // How a typed name becomes the file's name (an extension added): a name that does not end
    // in "." + defaultSuffix() gets it, unless another rule is set.
    using NameCompletion = std::function<QString(const QString& name)>;

    SavePanel(QWidget* window, const QString& title);

    void setNameCompletion(NameCompletion completion) { m_completion = std::move(completion); }

    // The file chosen once the panel was accepted; empty before, and when it was cancelled.
    [[nodiscard]] const QString& chosenPath() const { return m_chosen; }

    // Where a name typed into a panel showing folder saves: the file's absolute path, or why the
    // name cannot be used. Folders named in a typed path must exist.
    [[nodiscard]] static Result<QString> pathForTypedName(const QString& folder,
                                                          const QString& typed,
                                                          const NameCompletion& completion);

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QString completedName(const QString& name) const;
    void showRefusal(const Error& error);
    void askToReplace(const QString& path);
    void finish(const QString& path);

    QLineEdit* m_name = nullptr;
    NameCompletion m_completion;
    QString m_chosen;
};

}  // namespace quillon
