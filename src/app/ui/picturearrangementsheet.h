#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>

class QPlainTextEdit;
class QPushButton;

namespace Ui {
class PictureArrangementSheet;
}

namespace quillon {

class CollageCreatorController;

// The picture arrangement sheet ("pictureArrangementPanel"): a window-modal dialog over the
// project window that shows the collage's picture arrangement as text, with a button that puts
// it on the clipboard and one that closes the sheet. It opens when the controller asks for it.
class PictureArrangementSheet : public QDialog {
    Q_OBJECT
public:
    PictureArrangementSheet(CollageCreatorController& controller, QWidget* window);
    ~PictureArrangementSheet() override;

    void showArrangement(const QString& arrangement);

    QPlainTextEdit* pictureArrangementTextView() const;
    QPushButton* copyButton() const;
    QPushButton* closeButton() const;

private:
    std::unique_ptr<Ui::PictureArrangementSheet> m_ui;
    QPointer<CollageCreatorController> m_controller;
};

}  // namespace quillon
