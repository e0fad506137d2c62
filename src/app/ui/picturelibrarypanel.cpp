/*
 * Builds the library panel from its designer form and points its collection view at the
 * controller's model and selection, so the panel holds no library state of its own. The controller
 * also serves as the view's delete and drop delegate and receives every button click. The count
 * label follows imageCountTextChanged after being set once at construction.
 */
#include "app/ui/picturelibrarypanel.h"

#include "app/core/collagecreatorcontroller.h"
#include "app/core/picturelibrarymodel.h"

#include "ui_picturelibrarypanel.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>

#include <utility>

namespace quillon {

PictureLibraryPanel::PictureLibraryPanel(CollageCreatorController& controller, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::PictureLibraryPanel>()) {
    m_ui->setupUi(this);
    PImageCollectionView* view = m_ui->imagesCollectionView;
    view->setModel(&controller.libraryModel());
    // Qt expects the selection model to belong to the model just set; both come from the
    // controller, which can read the selection itself.
    view->setSelectionModel(&controller.librarySelection());
    view->setDeleteImagesDelegate(&controller);
    view->setDropDelegate(&controller);
    connect(m_ui->addImageButton, &QToolButton::clicked, &controller,
            &CollageCreatorController::addImageButtonClicked);
    connect(m_ui->removeImageButton, &QToolButton::clicked, &controller,
            &CollageCreatorController::removeImageButtonClicked);
    // The pop-up's entries 1 and 2 (entry 0 is its title).
    auto* samples = new QMenu(m_ui->addSampleTilePicturesButton);
    samples->setObjectName(QStringLiteral("addSampleTilePicturesMenu"));
    // QT_TR_NOOP only marks the titles for translation; tr translates them when the menu is built.
    const std::pair<const char*, int> entries[] = {
        {QT_TR_NOOP("Add 400 Sample Pictures"), 1}, {QT_TR_NOOP("Add 600 Sample Pictures"), 2}};
    // Each entry passes its own index, so choosing the 600-picture entry calls
    // addSampleTilePicturesButtonClicked(2).
    for (const auto& [title, itemIndex] : entries) {
        QAction* entry = samples->addAction(tr(title));
        // The controller is the context object, so the connection is removed before the captured
        // reference could dangle.
        connect(entry, &QAction::triggered, &controller, [&controller, itemIndex] {
            controller.addSampleTilePicturesButtonClicked(itemIndex);
        });
    }
    m_ui->addSampleTilePicturesButton->setMenu(samples);
    connect(&controller, &CollageCreatorController::imageCountTextChanged,
            m_ui->imageCountTextField, &QLabel::setText);
    // Set once here, since the signal only reports later changes.
    m_ui->imageCountTextField->setText(controller.imageCountText());
}

PictureLibraryPanel::~PictureLibraryPanel() = default;

PImageCollectionView& PictureLibraryPanel::imagesCollectionView() const {
    return *m_ui->imagesCollectionView;
}

}  // namespace quillon
