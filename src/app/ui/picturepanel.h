#pragma once

#include <QFileDialog>
#include <QStringList>

namespace quillon {

struct OpenPanelRequest;

// A window-modal open panel that, unlike the plain file dialog, may choose files and folders
// together when the request allows both.
class PicturePanel : public QFileDialog {
    Q_OBJECT
public:
    PicturePanel(QWidget* window, const OpenPanelRequest& request);

    // The paths chosen when the panel was accepted.
    QStringList chosenPaths() const { return m_chosen; }

public slots:
    void accept() override;
    void done(int result) override;

private:
    bool m_filesAndFolders = false;
    QStringList m_chosen;
};

}  // namespace quillon
