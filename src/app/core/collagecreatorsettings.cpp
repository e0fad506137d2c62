// The commands of the settings boxes and the selection: size, orientation, lattice, background
// mode, Delete, the crop sheet and its answers, and the text panel.

#include "app/core/collagecreatorcontroller.h"

#include "app/core/cropimagecontroller.h"
#include "model/valuecodecs.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include <algorithm>
#include <cmath>

namespace quillon {

namespace {

// The entry of the identifying data that marks a crop of the main picture.
const QString kMainPhoto = QStringLiteral("main_photo");
// Steps of the "fast" tile-count commands.
constexpr int kFastSteps = 5;

// Whether setCollageSizeTo(size) would leave the collage as it is.
bool hasSize(const Collage& collage, const PVCollageSize& size) {
    // A different resolution always counts as a change, even when the pixel counts match.
    if (size.resolution() != collage.resolution()) return false;
    const qint64 w = size.pixelWidth();
    const qint64 h = size.pixelHeight();
    // Example: a 3000×2000 collage and a 2000×3000 size whose orientation doesn't matter pass the
    // swapped test below, so the size command leaves the collage alone.
    if (w == collage.width() && h == collage.height()) return true;
    // Unless its orientation matters, a size is taken the collage's way round.
    return !size.orientationMatters() && w == collage.height() && h == collage.width();
}

}  // namespace

// The onscreen drawing view is always redrawn; the flags add the main-image holder and the zoom
// view. Size and orientation pass both, lattice changes only the zoom view, and content and
// background changes neither.
void CollageCreatorController::collageChangedRedraw(bool mainImageHolderView, bool zoomView) {
    emit collageSettingsChanged();
    if (mainImageHolderView) setMainImageHolderViewNeedsDisplay();
    if (zoomView) setZoomViewNeedsDisplay();
    setOnscreenDrawingViewNeedsDisplay();
}

// ---- Output size and orientation ---------------------------------------------------------------

void CollageCreatorController::changeCollageSize(int popUpIndex) {
    // A busy controller or an index outside the pop-up's list is ignored without a signal.
    if (isBusy() || popUpIndex < 0 || popUpIndex >= m_collageSizes.size()) return;
    const PVCollageSize size = m_collageSizes.at(popUpIndex);
    // The custom entry is a command, not a size: it opens the sheet, whose answer comes back
    // through customSizeAccepted or customSizeCancelled.
    if (size.customSizeCommand()) {
        openCustomSizeWindow();
        return;
    }
    changeCollageSizeTo(size);
}

bool CollageCreatorController::changeCollageSizeTo(const PVCollageSize& size) {
    // Returns false with no undo step for a busy controller, the custom-command entry, a size
    // outside the custom limits, or the size already in force; callers use false to refresh the
    // pop-up themselves.
    if (isBusy() || size.customSizeCommand() || !size.isWithinCustomLimits()) return false;
    if (hasSize(*m_collage, size)) return false;
    // The snapshot has to be taken before setCollageSizeTo, so that undo brings back the old size.
    makeDocumentDirty(tr("Size Change"));
    startBusySpinner();
    m_collage->setCollageSizeTo(size);
    setPrintInfoOrientation();
    // A new size changes every view, so both the main-image holder and the zoom view are redrawn.
    collageChangedRedraw(true, true);
    return true;
}

void CollageCreatorController::openCustomSizeWindow() {
    if (isBusy()) return;
    emit customSizeSheetRequested(m_collage->width(), m_collage->height(), m_collage->resolution());
}

void CollageCreatorController::customSizeAccepted(const PVCollageSize& size) {
    // The sizes are rebuilt first, since an accepted custom size can add an entry to the list.
    updateCollageSizes();
    // A refused or unchanged size emits nothing inside changeCollageSizeTo, so the signal is sent
    // here to set the pop-up back to the size in force.
    if (!changeCollageSizeTo(size)) emit collageSettingsChanged();
}

void CollageCreatorController::customSizeCancelled() {
    updateCollageSizes();
    // The size pop-up still shows the custom-size entry that opened the sheet.
    emit collageSettingsChanged();
}

void CollageCreatorController::changeOrientation(int segment) {
    // Only segments −1, 0 and 1 are accepted.
    if (isBusy() || segment < -1 || segment > 1) return;
    // Choosing the orientation already in force takes no undo step; −1 skips this comparison.
    if (segment != -1 && segment == m_collage->indexOfOrientation()) return;
    makeDocumentDirty(tr("Orientation Change"));
    // For −1 the undo checkpoint is taken and the method stops there; only 0 and 1 reach
    // setOrientation.
    if (segment == -1) return;
    startBusySpinner();
    m_collage->setOrientation(segment);
    setPrintInfoOrientation();
    collageChangedRedraw(true, true);
}

// ---- Lattice and background ---------------------------------------------------------------

void CollageCreatorController::changeCellSize(int popUpIndex) {
    // Cell shapes exist only on grid collages; for any other type the cast gives null and the
    // command is ignored.
    auto* grid = dynamic_cast<GridCollage*>(m_collage.get());
    if (isBusy() || !grid || popUpIndex < 0 ||
        popUpIndex >= int(GridCollage::kCellSizePresets.size())) {
        return;
    }
    // A preset whose width/height ratio is within 1e-6 of the current one counts as the same, so
    // choosing it again makes no undo step.
    if (std::abs(grid->cellWByH() - GridCollage::kCellSizePresets[std::size_t(popUpIndex)]) <
        1e-6) {
        return;
    }
    makeDocumentDirty(tr("Tile Shape"));
    startBusySpinner();
    grid->changeCellSize(popUpIndex);
    collageChangedRedraw(false, true);
}

bool CollageCreatorController::changeRowCount(qint64 rows) {
    auto* grid = dynamic_cast<GridCollage*>(m_collage.get());
    // Counts below FixedGridCollage's minimum are refused; there is no upper check here, because
    // the comparison below clamps to the engine's bound.
    if (isBusy() || !grid || rows < FixedGridCollage::kMinRowCount) return false;
    // Beyond the engine's bound the count is the bound, which may be the count in force.
    if (std::min(rows, GridCollage::kMaxRowCount) == grid->rowCount()) return false;
    makeDocumentDirty(tr("Rows"));
    startBusySpinner();
    grid->changeRowCount(rows);
    collageChangedRedraw(false, true);
    return true;
}

void CollageCreatorController::changeBackgroundIs(int popUpIndex) {
    // The three pop-up entries map onto consecutive mode codes: index 2 gives kBackgroundIsColor +
    // 2.
    if (isBusy() || popUpIndex < 0 || popUpIndex > 2) return;
    const qint64 mode = Collage::kBackgroundIsColor + popUpIndex;
    if (mode == m_collage->backgroundIs()) return;
    makeDocumentDirty(tr("Background Behind Tiles"));
    m_collage->setBackgroundIs(mode);
    // No busy spinner is started, and only the onscreen drawing is redrawn.
    collageChangedRedraw(false, false);
}

bool CollageCreatorController::canChangePositions() const {
    // Only hexagon collages have an adjustable number of positions.
    return !isBusy() && dynamic_cast<const HexagonCollage*>(m_collage.get()) != nullptr;
}

bool CollageCreatorController::canDecreasePositions() const {
    // The cast is null on other collage types; canChangePositions is tested first in the chain, so
    // hexagon is dereferenced only when it is not null.
    const auto* hexagon = dynamic_cast<const HexagonCollage*>(m_collage.get());
    // The engine shrinks only a lattice with more than kInitialCount rows and columns.
    return canChangePositions() && hexagon->rowCount() > HexagonCollage::kInitialCount &&
           hexagon->columnCount() > HexagonCollage::kInitialCount;
}

void CollageCreatorController::increasePositions() {
    if (!canChangePositions()) return;
    makeDocumentDirty(tr("More Tiles"));
    startBusySpinner();
    // The reference cast would throw std::bad_cast on a non-hexagon collage; the
    // canChangePositions guard rules that out.
    dynamic_cast<HexagonCollage&>(*m_collage).increasePossiblePosCount();
    collageChangedRedraw(false, true);
}

void CollageCreatorController::fastIncreasePositions() {
    if (!canChangePositions()) return;
    makeDocumentDirty(tr("More Tiles"));
    startBusySpinner();
    auto& hexagon = dynamic_cast<HexagonCollage&>(*m_collage);
    // A single makeDocumentDirty call covers all five steps, so one undo reverses them together.
    for (int i = 0; i < kFastSteps; ++i) hexagon.increasePossiblePosCount();
    collageChangedRedraw(false, true);
}

void CollageCreatorController::decreasePositions() {
    if (!canDecreasePositions()) return;
    makeDocumentDirty(tr("Fewer Tiles"));
    startBusySpinner();
    dynamic_cast<HexagonCollage&>(*m_collage).decreasePosCountIfPossible();
    collageChangedRedraw(false, true);
}

void CollageCreatorController::fastDecreasePositions() {
    if (!canDecreasePositions()) return;
    makeDocumentDirty(tr("Fewer Tiles"));
    startBusySpinner();
    auto& hexagon = dynamic_cast<HexagonCollage&>(*m_collage);
    // Only the first of the five steps is checked by canDecreasePositions; each later step is left
    // to decreasePosCountIfPossible.
    for (int i = 0; i < kFastSteps; ++i) hexagon.decreasePosCountIfPossible();
    collageChangedRedraw(false, true);
}

// ---- Selection --------------------------------------------------------------------------------

bool CollageCreatorController::canRemoveSelectedPictureOrText() const {
    if (isBusy()) return false;
    // A selected text item can always be removed, whatever cell is selected.
    if (m_collage->selectedTextPositionObject()) return true;
    const auto& cells = m_collage->picturePositionsDictionary();
    const auto cell = cells.find(m_collage->selectedImagePosition());
    // A picture cell needs a non-negative selected index, an entry in the dictionary, and a
    // position that is not empty.
    return m_collage->selectedImagePosition() >= 0 && cell != cells.end() &&
           !cell->second.isEmpty();
}

void CollageCreatorController::removeSelectedPictureOrText() {
    if (!canRemoveSelectedPictureOrText()) return;
    makeDocumentDirty(tr("Delete"));
    startBusySpinner();
    // Only the cell is emptied: the library keeps the picture, so it and its count stay as they
    // are (with the library's selection).
    m_collage->removeSelectedTextOrPicture();
    collageChangedRedraw(false, false);
}

bool CollageCreatorController::canCropSelected() const {
    // Both the collage's own crop-button flag and a filled selected cell are required.
    if (isBusy() || !m_collage->enableCropImageButton()) return false;
    const auto& cells = m_collage->picturePositionsDictionary();
    const auto cell = cells.find(m_collage->selectedImagePosition());
    return cell != cells.end() && !cell->second.isEmpty();
}

void CollageCreatorController::cropSelected() {
    if (isBusy()) return;
    // The picture is read at export quality, from its file or the store.
    const std::optional<CropSheetRequest> request = m_collage->cropSelected();
    // No request from the collage means there is nothing to crop; the method returns without a
    // message.
    if (!request) return;
    const Result<void> opened =
        m_cropImageController->crop(request->image, request->widthToHeight, request->panZoom,
                                    request->constrainWToHRatio, int(request->shape));
    // A refusal from the crop sheet, such as a width-to-height ratio that is not finite and
    // positive, is shown to the user.
    if (!opened) showError(opened.error());
}

void CollageCreatorController::cropSelectedImage() {
    const QString& type = m_collage->collageType();
    // Only grid and hexagon collages crop single tiles; other collage types ignore the command.
    if (type != QLatin1String("grid") && type != QLatin1String("hexagon")) return;
    cropSelected();
}

bool CollageCreatorController::canCropMainPhoto() const {
    return !isBusy() && !m_collage->mainImage().isNull();
}

void CollageCreatorController::cropMainPhoto() {
    if (!canCropMainPhoto()) return;
    // The crop is locked to the collage's shape: for example, a 3000×2000 collage gives a ratio of
    // 1.5. Shape −1 is passed as the outline code.
    const double ratio = double(m_collage->width()) / double(m_collage->height());
    const Result<void> opened =
        m_cropImageController->crop(m_collage->mainImage(), ratio, m_collage->mainImagePanZoom(),
                                    true, -1, QVariantMap{{kMainPhoto, true}});
    if (!opened) showError(opened.error());
}

void CollageCreatorController::cropSelectedTo(const CropResult& result,
                                              const QVariantMap& identifyingData) {
    // An answer whose pan-zoom fails isReadableCrop is dropped before any undo step is taken.
    if (isBusy() || !isReadableCrop(result.pz)) return;
    // The collage may have changed while the sheet was open, so each branch checks its target
    // again before taking a snapshot.
    if (identifyingData.contains(kMainPhoto)) {
        if (m_collage->mainImage().isNull()) return;
        makeDocumentDirty(tr("Crop Main Picture"));
        m_collage->cropMainPhotoToPanZoom(result.pz);
        collageChangedRedraw(true, true);
        return;
    }
    if (!canCropSelected()) return;
    makeDocumentDirty(tr("Crop Selected Tile"));
    m_collage->cropSelectedTo(result.pz);
    collageChangedRedraw(false, false);
}

void CollageCreatorController::removeCropFromSelected() {}

// ---- Text panel -------------------------------------------------------------------------------

void CollageCreatorController::changeSelectedText(const QString& actionName,
                                                  const std::function<void(Collage&)>& change) {
    // Every text-panel command passes through here: with no selected text item nothing happens,
    // otherwise the snapshot is taken, then the change is applied, then the view is redrawn.
    if (isBusy() || !m_collage->selectedTextPositionObject()) return;
    makeDocumentDirty(actionName);
    change(*m_collage);
    collageChangedRedraw(false, false);
}

void CollageCreatorController::changeTextAlignment(int segment) {
    // Only the four alignment segments 0–3 are accepted.
    if (segment < 0 || segment > 3) return;
    changeSelectedText(tr("Alignment"),
                       [segment](Collage& collage) { collage.setTextAlignment(segment); });
}

void CollageCreatorController::increaseFontSize() {
    changeSelectedText(tr("Larger Text"), [](Collage& collage) { collage.increaseFontSize(); });
}

void CollageCreatorController::decreaseFontSize() {
    changeSelectedText(tr("Smaller Text"), [](Collage& collage) { collage.decreaseFontSize(); });
}

void CollageCreatorController::rotateTextClockWise() {
    changeSelectedText(tr("Rotation"), [](Collage& collage) { collage.rotateTextClockWise(); });
}

void CollageCreatorController::rotateTextAntiClockWise() {
    changeSelectedText(tr("Rotation"), [](Collage& collage) { collage.rotateTextAntiClockWise(); });
}

void CollageCreatorController::rotateTextTo0() {
    changeSelectedText(tr("Straighten"), [](Collage& collage) { collage.rotateTextTo0(); });
}

void CollageCreatorController::sizeToFitSelected() {
    changeSelectedText(tr("Size to Fit"), [](Collage& collage) { collage.sizeToFitSelected(); });
}

void CollageCreatorController::removeSelectedText() {
    changeSelectedText(tr("Remove Text"), [](Collage& collage) { collage.removeSelectedText(); });
}

std::optional<QFont> CollageCreatorController::selectedTextFont() const {
    const TextPosition* item = m_collage->selectedTextPositionObject();
    if (!item) return std::nullopt;
    QFont font = item->font();
    const TextDrawingAttributes& attributes = item->attributes();
    // Underline and strike-out are kept in the item's attributes, not in its QFont; any non-zero
    // style is copied into the returned font as on, so a font panel can show it.
    font.setUnderline(attributes.underlineStyle.value_or(0) != 0);
    font.setStrikeOut(attributes.strikethroughStyle.value_or(0) != 0);
    return font;
}

void CollageCreatorController::changeTextFont(const QFont& chosen) {
    const double size = chosen.pointSizeF();
    if (isBusy() || !m_collage->selectedTextPositionObject() ||
        !(size >= TextPosition::kMinFontSize && size <= TextPosition::kMaxFontSize)) {
        return;
    }
    makeDocumentDirty(tr("Font Change"));
    TextPosition& item = *m_collage->selectedTextPositionObject();
    QFont font = chosen;
    // The stored font has both flags cleared; the attributes carry them instead, as style 1 when
    // on and as absent when off.
    font.setUnderline(false);
    font.setStrikeOut(false);
    item.setFont(font);
    TextDrawingAttributes attributes = item.attributes();
    attributes.underlineStyle = chosen.underline() ? std::optional<qint64>(1) : std::nullopt;
    attributes.strikethroughStyle = chosen.strikeOut() ? std::optional<qint64>(1) : std::nullopt;
    item.setAttributes(attributes);
    collageChangedRedraw(false, false);
}

QString CollageCreatorController::getCurrentSelectedText() const {
    return m_collage->currentSelectedText();
}

void CollageCreatorController::setCurrentSelectedText(const QString& text) {
    // Setting the same text again takes no undo step.
    if (text == m_collage->currentSelectedText()) return;
    changeSelectedText(tr("Text"),
                       [&text](Collage& collage) { collage.setCurrentSelectedText(text); });
}

void CollageCreatorController::textWillChange(TextPosition&, const QString&, const QVariant&) {
    // The snapshot must hold the style before the change.
    makeDocumentDirty(tr("Text Style"));
}

void CollageCreatorController::textDidChange(TextPosition&, const QString&, const QVariant&,
                                             const QVariant&) {
    // No style of a text item needs more than the redraw.
    setOnscreenDrawingViewNeedsDisplay();
}

}  // namespace quillon
