// What the window asks of a collage without knowing its engine: the generation (snapshot, run,
// install), the crop sheet's request and answer, the row-count field and the arrangement.

#include "model/generationtask.h"

#include "base/programmererror.h"
#include "model/collage.h"
#include "model/collagepicturesource.h"
#include "model/pvupdateprogress.h"
#include "mosaic/gridcollage.h"
#include "mosaic/gridgeneration.h"
#include "mosaic/hexagoncollage.h"
#include "mosaic/hexagongeneration.h"

#include <QImage>
#include <QPainter>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace quillon {
namespace {

// Grey pictures, lighter the higher the digit in their id; full-size copies twice as large.
class GreyPictures : public CollagePictureSource {
public:
    // Drawing-size copies are 24 x 18 and complete-size ones 48 x 36, the size the crop sheet
    // request is later checked against.
    QImage getDrawingSizeImage(const QString& id, qint64) override { return grey(id, 24); }
    QImage getCompleteSizeImage(const QString& id) override { return grey(id, 48); }

private:
    static QImage grey(const QString& id, int size) {
        QImage picture(size, size * 3 / 4, QImage::Format_RGB32);
        // The shade comes from the id's last digit: p0 gives 10 and p9 gives 190.
        const int shade = 20 * id.back().digitValue() + 10;
        picture.fill(QColor(shade, shade, shade));
        return picture;
    }
};

// Records numeric progress so a test can check its first value, last value and order; any text
// progress fails the test.
struct ProgressLog : PVUpdateProgress {
    std::vector<qint64> percentages;
    void updateProgressWithString(const QString&) override { ADD_FAILURE() << "text progress"; }
    void updateProgress(qint64 percentage, bool) override { percentages.push_back(percentage); }
};

// One engine under test: how to make its collage, its own generation to compare with, and the
// aspect and shape code the crop sheet request must carry.
struct EngineCase {
    const char* name;
    std::function<std::unique_ptr<Collage>()> make;
    // The engine's own generation on the collage's snapshot, to compare with.
    std::function<Result<GenerationOutput>(const Collage&)> generate;
    double cropRatio;
    qint64 cropShape;
};

// gtest calls PrintTo to show a parameter in failure messages, so each case prints as its name.
void PrintTo(const EngineCase& k, std::ostream* out) { *out << k.name; }

std::unique_ptr<Collage> grid() {
    auto collage = std::make_unique<GridCollage>();
    collage->changeRowCount(6);
    return collage;
}

// Returns a factory rather than a collage so each test gets a fresh one; the explicit
// unique_ptr<Collage> return type lets hexagon(0)() share a conditional expression with grid() in
// the snapshot test.
std::function<std::unique_ptr<Collage>()> hexagon(qint64 shape) {
    return [shape] {
        auto collage = std::make_unique<HexagonCollage>();
        collage->setShape(shape);
        collage->setRowCount(7);
        collage->setColumnCount(9);
        return std::unique_ptr<Collage>(std::move(collage));
    };
}

// dynamic_cast to a reference throws std::bad_cast on the wrong collage type, so each generation
// is paired in EngineCase only with its own engine.
Result<GenerationOutput> gridGeneration(const Collage& c) {
    return generateMosaicLayout(makeGridGenerationInput(dynamic_cast<const GridCollage&>(c)),
                                nullptr, 1);
}

Result<GenerationOutput> hexagonGeneration(const Collage& c) {
    return generateHexagonMosaicLayout(
        makeHexagonGenerationInput(dynamic_cast<const HexagonCollage&>(c)), nullptr, 1);
}

class ThroughTheCollage : public ::testing::TestWithParam<EngineCase> {
protected:
    // The engine's collage with a main picture (white above, black below) and ten pictures.
    std::unique_ptr<Collage> ready() {
        std::unique_ptr<Collage> collage = GetParam().make();
        collage->setPictureSource(&m_pictures);
        QImage main(400, 300, QImage::Format_RGB32);
        main.fill(Qt::black);
        // The temporary QPainter ends at the end of this statement, so the top 150 rows are white
        // before the image is handed to the collage.
        QPainter(&main).fillRect(0, 0, 400, 150, Qt::white);
        collage->setMainImagePath("main");
        collage->setMainImage(main);
        QStringList ids;
        for (int i = 0; i < 10; ++i) ids << QStringLiteral("p%1").arg(i);
        collage->setImages(ids);
        collage->setDuplicateSpacing(1);
        return collage;
    }
    // ready(), generated.
    std::unique_ptr<Collage> generated() {
        // Runs with no progress listener and installs at once, so a test starts from a generated
        // collage.
        std::unique_ptr<Collage> collage = ready();
        const std::unique_ptr<GenerationTask> task = collage->makeGenerationTask();
        EXPECT_TRUE(task->run(nullptr, 2).ok());
        task->install(*collage);
        return collage;
    }

    // Kept in the fixture, whose address the collages are given, so it lives as long as every
    // collage a test makes.
    GreyPictures m_pictures;
};

TEST_P(ThroughTheCollage, GenerationRunsTheEnginesOwnAndInstallsIt) {
    std::unique_ptr<Collage> collage = ready();
    // Computed from the same prepared collage that the task will snapshot, so both runs see equal
    // input.
    const Result<GenerationOutput> expected = GetParam().generate(*collage);
    ASSERT_TRUE(expected.ok());
    collage->setSelectedImagePosition(-1);

    const std::unique_ptr<GenerationTask> task = collage->makeGenerationTask();
    ProgressLog log;
    ASSERT_TRUE(task->run(&log, 3).ok());
    ASSERT_FALSE(log.percentages.empty());
    EXPECT_EQ(log.percentages.front(), 5);
    EXPECT_EQ(log.percentages.back(), 90);  // no unused pictures to bring in
    EXPECT_TRUE(std::is_sorted(log.percentages.begin(), log.percentages.end()));
    EXPECT_TRUE(collage->needsMosaicReGeneration());  // nothing changes before the install

    task->install(*collage);
    EXPECT_EQ(collage->picturePositionsDictionary(), expected.value().cells);
    EXPECT_EQ(collage->cellArrayByImportance(), expected.value().cellArrayByImportance);
    EXPECT_EQ(collage->backgroundImageAnalysisDict(), expected.value().backgroundImageAnalysisDict);
    EXPECT_FALSE(collage->needsMosaicReGeneration());
    EXPECT_FALSE(collage->hasCroppedImageNeedsMosaicReGeneration());
    EXPECT_THROW(task->install(*collage), ProgrammerError);  // once only
}

TEST_P(ThroughTheCollage, ARefusalComesBackAsTheEnginesAlertAndChangesNothing) {
    std::unique_ptr<Collage> collage = ready();
    // Clearing both the path and the image removes the main picture, which the engine refuses
    // before any progress is reported.
    collage->setMainImagePath(QString());
    collage->setMainImage(QImage());
    const std::unique_ptr<GenerationTask> task = collage->makeGenerationTask();
    ProgressLog log;
    const Status run = task->run(&log, 2);
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error().title, "No Main Picture");
    EXPECT_EQ(run.error().message, "Please add a Main Picture.");
    EXPECT_TRUE(log.percentages.empty());
    EXPECT_THROW(task->install(*collage), ProgrammerError);
    EXPECT_TRUE(collage->needsMosaicReGeneration());
}

TEST_P(ThroughTheCollage, TheSnapshotNeedsNoCollageToRunAndFitsOnlyItsOwnLattice) {
    std::unique_ptr<Collage> collage = ready();
    const std::unique_ptr<GenerationTask> task = collage->makeGenerationTask();
    // The collage is destroyed before the run, so the task can work only from the snapshot taken
    // by makeGenerationTask.
    collage.reset();
    ASSERT_TRUE(task->run(nullptr, 2).ok());

    std::unique_ptr<Collage> other = ready();
    // Same engine but three rows: the install is refused and the target's cells are left empty.
    dynamic_cast<FixedGridCollage&>(*other).setRowCount(3);
    EXPECT_THROW(task->install(*other), ProgrammerError);
    EXPECT_TRUE(other->picturePositionsDictionary().empty());
    const std::unique_ptr<Collage> otherEngine =
        std::string(GetParam().name) == "Grid" ? hexagon(0)() : grid();
    EXPECT_THROW(task->install(*otherEngine), ProgrammerError);
}

TEST_P(ThroughTheCollage, CropSheetAsksForTheSelectedPictureInTheCellsShape) {
    std::unique_ptr<Collage> collage = generated();
    // Nothing is selected yet, so there is no request and a crop is refused.
    EXPECT_FALSE(collage->cropSelected());
    EXPECT_FALSE(collage->cropSelectedTo(PanZoomPos(0.5, 0.5, 1.0)));

    // Picks whichever cell the dictionary lists first; generation filled it, and the request below
    // relies on it showing a picture.
    const auto& [key, position] = *collage->picturePositionsDictionary().begin();
    collage->setSelectedImagePosition(key);
    const std::optional<CropSheetRequest> request = collage->cropSelected();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->image.size(), QSize(48, 36));  // export quality
    EXPECT_DOUBLE_EQ(request->widthToHeight, GetParam().cropRatio);
    EXPECT_EQ(request->shape, GetParam().cropShape);
    EXPECT_TRUE(request->constrainWToHRatio);
    EXPECT_FALSE(request->panZoom);

    // A window no crop can make (centred outside the picture) is refused; a good one reaches
    // every cell showing the picture, through the picture's crop.
    EXPECT_FALSE(collage->cropSelectedTo(PanZoomPos(1.5, 0.5, 0.5)));
    EXPECT_FALSE(collage->hasCroppedImageNeedsMosaicReGeneration());
    const PanZoomPos crop(0.4, 0.6, 0.5);
    EXPECT_TRUE(collage->cropSelectedTo(crop));
    EXPECT_TRUE(collage->hasCroppedImageNeedsMosaicReGeneration());
    // The crop is stored against the cell's picture, not the cell key, and the next request
    // carries it back.
    EXPECT_EQ(collage->imagePanZoomDictionary().at(position.picture()), crop);
    EXPECT_EQ(collage->cropSelected()->panZoom, crop);

    // Overwrites the selected cell through the dictionary reference with a new, empty position.
    collage->picturePositionsDictionary()[key] = collage->getBrandNewPosition();
    EXPECT_FALSE(collage->cropSelected());  // an emptied cell has nothing to crop
}

// Each case is named by its name field, giving test names such as
// Engines/ThroughTheCollage.GenerationRunsTheEnginesOwnAndInstallsIt/Grid.
INSTANTIATE_TEST_SUITE_P(
    Engines, ThroughTheCollage,
    ::testing::Values(
        EngineCase{"Grid", grid, gridGeneration, 1.0, -1},
        EngineCase{"FlatHexagons", hexagon(0), hexagonGeneration, 1.1547005383792517, 3},
        EngineCase{"PointedHexagons", hexagon(1), hexagonGeneration, 0.8660254037844386, 4},
        EngineCase{"Circles", hexagon(2), hexagonGeneration, 1.0, 0},
        EngineCase{"Diamonds", hexagon(3), hexagonGeneration, 1.0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Not parameterised: the grid shows and accepts row counts, refusing zero and deriving columns
// from rows (12 rows give 16). The hexagon collage shows 0 in the field, refuses any change and
// keeps its rows, and its arrangement text only says that export is for rectangular tiles.
TEST(ThroughTheCollage, RowCountFieldAndArrangementFollowTheEngine) {
    std::unique_ptr<Collage> grid = std::make_unique<GridCollage>();
    EXPECT_EQ(grid->rowCountBinding(), 67);
    EXPECT_EQ(grid->columnCountBinding(), 90);
    EXPECT_FALSE(grid->changeRowCount(0));
    EXPECT_EQ(grid->rowCountBinding(), 67);
    EXPECT_TRUE(grid->changeRowCount(12));
    EXPECT_EQ(grid->rowCountBinding(), 12);
    EXPECT_EQ(grid->columnCountBinding(), 16);
    EXPECT_TRUE(grid->getCommaSeparatedArrangement().startsWith("//Please generate the mosaic"));

    std::unique_ptr<Collage> hexagon = std::make_unique<HexagonCollage>();
    const qint64 rows = dynamic_cast<HexagonCollage&>(*hexagon).rowCount();
    EXPECT_EQ(hexagon->rowCountBinding(), 0);
    EXPECT_FALSE(hexagon->changeRowCount(12));
    EXPECT_EQ(dynamic_cast<HexagonCollage&>(*hexagon).rowCount(), rows);
    EXPECT_TRUE(hexagon->getCommaSeparatedArrangement().startsWith(
        "//You can export a picture arrangement for mosaics with Rectangular tiles only."));
}

}  // namespace
}  // namespace quillon
