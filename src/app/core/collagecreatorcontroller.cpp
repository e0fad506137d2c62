/*
 * Creates, replaces and reads the window's collage. The constructor wires the job runner's
 * signals, the quiet timer of undo runs and the crop delegate, then installs an empty grid through
 * setCurrentCollage, the one path every later replacement also takes. changeCollageType builds a
 * collage from the pattern table, carries the current one's pictures and common settings over
 * under one undo step, and hands it to setCurrentCollage. The destructor stops the job before
 * detaching the objects that point back here. The other members read the current collage for the
 * size pop-up, the settings stack, saving and printing, and turn redraw requests into signals.
 */
#include "app/core/collagecreatorcontroller.h"

#include "app/core/cropimagecontroller.h"
#include "app/core/jobrunner.h"
#include "app/core/picturelibrarymodel.h"
#include "app/core/projectdocument.h"
#include "app/core/temporaryfolders.h"
#include "app/core/utilityfunctions.h"
#include "app/core/windowservices.h"
#include "document/collagedocument.h"
#include "document/workwithfileformat.h"
#include "model/pvupdateprogress.h"
#include "mosaic/collagefactory.h"
#include "mosaic/gridcollage.h"
#include "mosaic/hexagoncollage.h"

#include <QItemSelectionModel>
#include <QTimer>

#include <array>
#include <typeinfo>
#include <utility>

namespace quillon {

namespace {

// The pattern pop-up's entries: the engine and, for the hexagon engine, its shape.
struct Pattern {
    // The engine name passed to getNewCollageFor.
    const char* collageType;
    // Applied only when the engine built is a HexagonCollage, so the grid entry's -1 is never set
    // as a shape.
    qint64 shape;
};
// The array index is the pop-up index; selectedCollageTypeIndex searches from entry 1, so the
// grid's -1 never matches a hexagon's shape.
constexpr std::array<Pattern, 5> kPatterns = {{{"grid", -1},
                                               {"hexagon", HexagonPosition::HexShapeCircle},
                                               {"hexagon", HexagonPosition::HexShapeFlatHexagon},
                                               {"hexagon", HexagonPosition::HexShapePointedHexagon},
                                               {"hexagon", HexagonPosition::HexShapeDiamond}}};

}  // namespace

// m_librarySelection is built on m_libraryModel, which the header declares before it, so the model
// exists when the selection takes it.
CollageCreatorController::CollageCreatorController(ProjectDocument& document,
                                                   WindowServices& services, QObject* parent)
    : QObject(parent),
      m_document(document),
      m_services(services),
      m_jobRunner(std::make_unique<JobRunner>()),
      m_libraryModel(new PictureLibraryModel(this)),
      m_librarySelection(new QItemSelectionModel(m_libraryModel, this)),
      m_cropImageController(new CropImageController(this)),
      m_temporaryFolders(std::make_unique<TemporaryFolders>()) {
    // Cleared again in the destructor, before the crop controller, a QObject child, outlives this
    // body.
    m_cropImageController->setDelegate(this);
    // Single shot: each restart pushes the timeout back, so a run closes only after
    // kUndoRunQuietMs (1000 ms) without input.
    m_undoRunTimer = new QTimer(this);
    m_undoRunTimer->setObjectName(QStringLiteral("undoRunTimer"));
    m_undoRunTimer->setSingleShot(true);
    m_undoRunTimer->setInterval(kUndoRunQuietMs);
    connect(m_undoRunTimer, &QTimer::timeout, this, [this] { closeUndoMerging(); });
    // Needs no collage yet: it only reads the list of sizes.
    updateCollageSizes();
    UtilityFunctions::doFirstTimeSetup();
    m_document.undoManager().setUndoLimit(ProjectDocument::kLevelsOfUndo);
    // Without a template dictionary the four template fields stay empty.
    if (const auto& info = m_document.collageDocument().templateInfoDict()) {
        templateCategory1 = info->value(QStringLiteral("Category1"));
        templateCategory2 = info->value(QStringLiteral("Category2"));
        templateCategory3 = info->value(QStringLiteral("Category3"));
        templateDescription = info->value(QStringLiteral("Description"));
    }
    connect(m_jobRunner.get(), &JobRunner::busyChanged, this,
            &CollageCreatorController::busyChanged);
    connect(m_jobRunner.get(), &JobRunner::progressText, this,
            &CollageCreatorController::relayJobProgress);
    // A job at 42 shows "This will take a few minutes... 42%".
    connect(m_jobRunner.get(), &JobRunner::progressPercentage, this, [this](qint64 percentage) {
        relayJobProgress(
            QStringLiteral("%1 %2%").arg(tr("This will take a few minutes...")).arg(percentage));
    });
    // Must come before setPrintInfoOrientation, which dereferences m_collage.
    setCurrentCollage(std::make_unique<GridCollage>());
    setPrintInfoOrientation();
}

CollageCreatorController::~CollageCreatorController() {
    // The job goes first: it may still read the collage's snapshot and write into the store's
    // folder.
    m_jobRunner.reset();
    // The library model and crop controller are children destroyed after this body runs, so their
    // pointers back here are cleared first.
    m_cropImageController->setDelegate(nullptr);
    m_libraryModel->setCollage(nullptr);
    if (m_collage) m_collage->stopObservingProperties(this);
}

// A null collage is ignored and the current one stays.
void CollageCreatorController::setCurrentCollage(std::unique_ptr<Collage> collage) {
    if (!collage) return;
    // The gesture ends before its collage is replaced.
    forgetCanvasGesture();
    if (m_collage) m_collage->stopObservingProperties(this);
    collage->setPictureSource(&m_document.collageDocument());
    // The library forgets the old collage before it goes.
    m_libraryModel->setCollage(collage.get());
    // The old selection would name rows of the old collage's library.
    m_librarySelection->clear();
    // The old collage is destroyed here, after the library has let go of it.
    m_collage = std::move(collage);
    m_collage->startObservingProperties(this);
    enableRightControlsAndPositionThem();
    resetImageCountField();
    emit collageSettingsChanged();
    setZoomViewNeedsDisplay();
    setMainImageHolderViewNeedsDisplay();
    setOnscreenDrawingViewNeedsDisplay();
}

std::unique_ptr<Collage> CollageCreatorController::getNewCollageFor(const QString& collageType) {
    return quillon::getNewCollageFor(collageType);
}

void CollageCreatorController::changeCollageType(int popUpIndex) {
    // Refused while a job runs; valid indexes are 0 to 4.
    if (isBusy() || popUpIndex < 0 || popUpIndex >= int(kPatterns.size())) return;
    if (popUpIndex == selectedCollageTypeIndex()) return;
    const Pattern& pattern = kPatterns[std::size_t(popUpIndex)];
    std::unique_ptr<Collage> next = getNewCollageFor(QString::fromLatin1(pattern.collageType));
    if (!next) return;
    if (auto* hexagon = dynamic_cast<HexagonCollage*>(next.get())) hexagon->setShape(pattern.shape);

    // The undo snapshot is taken before anything changes.
    makeDocumentDirty(tr("Pattern"));
    startBusySpinner();
    // Stays valid until setCurrentCollage moves next into m_collage.
    const Collage& old = *m_collage;
    next->setPictureSource(&m_document.collageDocument());
    // The main picture carries over as it is: its id and the picture already decoded.
    next->copyCommonSettings(old);
    next->addPictures(old.images(), old.nsImages(), old.md5ToPathsDictionary(),
                      old.faceRectsDictionary(), old.imagePanZoomDictionary());
    next->autoSetupRowAndColumnCountAsPerPreviousNumberOfCells(false);
    // The copied pictures have no tiles yet, so the mosaic must be generated again.
    next->requireMosaicReGeneration();
    setCurrentCollage(std::move(next));
}

// A grid gives 0, a diamond hexagon gives 4, and a hexagon whose shape has no entry gives -1.
int CollageCreatorController::selectedCollageTypeIndex() const {
    if (m_collage->collageType() != QLatin1String("hexagon")) return 0;
    const auto* hexagon = dynamic_cast<const HexagonCollage*>(m_collage.get());
    if (!hexagon) return 0;
    for (std::size_t i = 1; i < kPatterns.size(); ++i) {
        if (kPatterns[i].shape == hexagon->shape()) return int(i);
    }
    return -1;
}

void CollageCreatorController::updateCollageSizes() {
    m_collageSizes = PVCollageSize::allSizes();
    emit collageSizesChanged();
}

// Sides match in either orientation: a 3000 x 2000 collage matches a 2000 x 3000 size of the same
// resolution. The first match wins.
int CollageCreatorController::getSelectedCollageSizeIndex() const {
    const qint64 w = m_collage->width();
    const qint64 h = m_collage->height();
    for (int i = 0; i < m_collageSizes.size(); ++i) {
        const PVCollageSize& size = m_collageSizes[i];
        const bool sameSides = (size.pixelWidth() == w && size.pixelHeight() == h) ||
                               (size.pixelWidth() == h && size.pixelHeight() == w);
        if (sameSides && size.resolution() == m_collage->resolution()) return i;
    }
    return -1;
}

SettingsStack CollageCreatorController::enableRightControlsAndPositionThem() {
    // typeid compares exact types, so a subclass of either engine keeps the previous stack and
    // emits nothing.
    const bool grid = typeid(*m_collage) == typeid(GridCollage);
    const bool hexagon = typeid(*m_collage) == typeid(HexagonCollage);
    if (!grid && !hexagon) return m_settingsStack;
    m_settingsStack = {SettingsBox::LayoutControls,
                       grid ? SettingsBox::GridLayoutControls : SettingsBox::HexagonLayoutControls,
                       SettingsBox::Separator,
                       SettingsBox::BackgroundControls,
                       SettingsBox::Separator,
                       SettingsBox::BackgroundBehindTilesControls,
                       SettingsBox::Separator,
                       SettingsBox::ColorMatchingBordersControls,
                       SettingsBox::Separator,
                       SettingsBox::TilePictureManagemenetBordersControls};
    emit settingsStackChanged(m_settingsStack);
    return m_settingsStack;
}

Result<QByteArray> CollageCreatorController::designFileData() const {
    Result<QByteArray> json = m_collage->jsonStringNSData();
    // The collage's JSON error passes through unchanged; otherwise the JSON is wrapped in the file
    // envelope.
    if (!json) return json.error();
    return WorkWithFileFormat::getFileDataForActualJsonData(json.value());
}

QStringList CollageCreatorController::allPicturesInUse() const {
    return m_collage->allPicturesInUse();
}

void CollageCreatorController::setPrintInfoOrientation() {
    // A square collage prints in portrait, since only a strictly wider one is landscape.
    m_document.setPrintOrientation(
        m_collage->width() > m_collage->height() ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// After the destructor resets the runner, this reports not busy instead of dereferencing null.
bool CollageCreatorController::isBusy() const { return m_jobRunner && m_jobRunner->isBusy(); }

void CollageCreatorController::setOnscreenDrawingViewNeedsDisplay() {
    // The version bump marks the canvas frame as out of date for the next draw.
    ++m_canvasVersion;
    emit onscreenDrawingViewNeedsDisplay();
}

void CollageCreatorController::setZoomViewNeedsDisplay() { emit zoomViewNeedsDisplay(); }

void CollageCreatorController::setMainImageHolderViewNeedsDisplay() {
    emit mainImageHolderViewNeedsDisplay();
}

void CollageCreatorController::startBusySpinner() {
    // Records that this controller started the spinner held by the window services.
    m_spinnerRunning = true;
    m_services.startBusySpinner();
}

void CollageCreatorController::showError(const Error& error) {
    // The alert's only button is OK.
    m_services.showAlert(AlertRequest{error.title, error.message, {tr("OK")}});
}

}  // namespace quillon
