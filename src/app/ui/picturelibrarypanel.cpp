#include "app/ui/picturelibrarypanel.h"

#include "app/core/collagecreatorcontroller.h"
#include "app/core/picturelibrarymodel.h"

#include "ui_picturelibrarypanel.h"

#include <QItemSelectionModel>

namespace quillon {

PictureLibraryPanel::PictureLibraryPanel(CollageCreatorController& controller, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::PictureLibraryPanel>()) {
    m_ui->setupUi(this);
    PImageCollectionView* view = m_ui->imagesCollectionView;
    view->setModel(&controller.libraryModel());
    view->setSelectionModel(&controller.librarySelection());
    view->setDeleteImagesDelegate(&controller);
    connect(m_ui->addImageButton, &QToolButton::clicked, &controller,
            &CollageCreatorController::selectMultiplePictureFiles);
    connect(m_ui->removeImageButton, &QToolButton::clicked, &controller,
            &CollageCreatorController::removeImageButtonClicked);
    connect(&controller, &CollageCreatorController::imageCountTextChanged,
            m_ui->imageCountTextField, &QLabel::setText);
    m_ui->imageCountTextField->setText(controller.imageCountText());
}

PictureLibraryPanel::~PictureLibraryPanel() = default;

PImageCollectionView& PictureLibraryPanel::imagesCollectionView() const {
    return *m_ui->imagesCollectionView;
}

}  // namespace quillon
