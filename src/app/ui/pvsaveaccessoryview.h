#pragma once

#include "document/collageexporter.h"

#include <QWidget>

#include <memory>

namespace Ui {
class PVSaveAccessoryView;
}

namespace quillon {

// The export panel's accessory ("PVSaveAccessoryView"): the picture type pop-up (JPEG, PNG,
// TIFF in that order), the JPEG quality slider (0..100 for a quality of 0..1), shown for JPEG
// only, and the TIFF compression pop-up (none, LZW, PackBits), shown for TIFF only.
class PVSaveAccessoryView : public QWidget {
    Q_OBJECT
public:
    explicit PVSaveAccessoryView(QWidget* parent = nullptr);
    ~PVSaveAccessoryView() override;

    ExportType currentFileType() const { return m_currentFileType; }
    void setCurrentFileType(ExportType type);
    // 0..1.
    double jpegCompression() const;
    void setJpegCompression(double compression);
    // 0 none, 1 LZW, 2 PackBits; another value shows LZW.
    qint64 tiffCompression() const;
    void setTiffCompression(qint64 compression);

signals:
    // The user chose another type in the pop-up.
    void fileTypeChanged(ExportType type);

private:
    // The pop-up and the option views follow the current type.
    void setupAccessoryViewStuff();
    void accessoryFileTypeChanged(int item);

    std::unique_ptr<Ui::PVSaveAccessoryView> m_ui;
    ExportType m_currentFileType = ExportType::Jpeg;
    // As given, until the slider moves.
    double m_jpegCompression = 0.96;
};

}  // namespace quillon
