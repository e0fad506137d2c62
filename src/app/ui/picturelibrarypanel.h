#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class PictureLibraryPanel;
}

namespace quillon {

class CollageCreatorController;
class PImageCollectionView;

// The picture library beside the canvas: the tile pictures' thumbnails, the buttons that add
// and remove pictures, and the count field.
class PictureLibraryPanel : public QWidget {
    Q_OBJECT
public:
    PictureLibraryPanel(CollageCreatorController& controller, QWidget* parent = nullptr);
    ~PictureLibraryPanel() override;

    PImageCollectionView& imagesCollectionView() const;

private:
    std::unique_ptr<Ui::PictureLibraryPanel> m_ui;
};

}  // namespace quillon
