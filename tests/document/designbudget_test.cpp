// A save never writes a design that its own reader refuses for the memory its parse would take,
// whichever road the save takes: the design made on the writing thread from a copy of the collage,
// or bytes made beforehand.

#include "document/collagedocument.h"

#include "document/workwithfileformat.h"
#include "mosaic/collagefactory.h"
#include "mosaic/gridcollage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <thread>

namespace quillon {
namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A grid of rows rows, every cell filled, with a library of count pictures whose paths are about
// 45 characters long, as a library imported from a photo folder has.
std::unique_ptr<GridCollage> designWith(int count, qint64 rows) {
    auto grid = std::make_unique<GridCollage>();
    QStringList ids;
    for (int i = 0; i < count; ++i) {
        const QString id = QString::number(i, 16).rightJustified(32, u'0').toUpper();
        ids.append(id);
        grid->md5ToPathsDictionary()[id] =
            QStringLiteral("/home/someone/Pictures/2023/IMG_%1.jpg").arg(i, 8, 10, QChar(u'0'));
    }
    grid->setImages(ids);
    grid->changeRowCount(rows);
    qint64 n = 0;
    for (qint64 row = 0; row < grid->rowCount(); ++row) {
        for (qint64 column = 0; column < grid->columnCount(); ++column) {
            grid->picturePositionsDictionary()[GridCollage::getDictPosIndexFromRowCountIndex(
                row, column)] = Position(ids[n++ % count]);
        }
    }
    return grid;
}

enum class Road { FromACopy, AsBytes };

struct BudgetCase {
    const char* name;
    Road road;
    int pictures;
    qint64 rows;
    // How much less than the design's charge the budget is.
    quint64 short_;
    // What the refusal says there is too much of; none when the design is saved.
    const char* refusal;
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class DesignParseBudget : public ::testing::TestWithParam<BudgetCase> {
protected:
    Status save(CollageDocument& document, const QString& package, const Collage& collage) {
        if (GetParam().road == Road::AsBytes) return document.saveCollage(package, collage);
        Result<std::unique_ptr<PackageSave>> prepared =
            document.prepareCollageSave(package, undoSnapshotOf(collage));
        if (!prepared) return prepared.error();
        std::unique_ptr<PackageSave> save = std::move(prepared).value();
        std::thread([&] { save->write(); }).join();
        return document.finishSave(std::move(save));
    }

    QTemporaryDir m_folder;
};

// A design that takes the budget exactly is saved and reads back under that budget; one byte
// less, and the save is refused with a message that names what there is too much of, and the
// package saved before stays as it was.
TEST_P(DesignParseBudget, DecidesWhatTheReaderWouldDecide) {
    const BudgetCase& c = GetParam();
    const QString package = m_folder.filePath(QStringLiteral("Big.quillonproj"));
    const QString designPath = package + QStringLiteral("/lattix.design");
    CollageDocument document;
    std::unique_ptr<GridCollage> collage = designWith(c.pictures, c.rows);
    ASSERT_TRUE(document.saveCollage(package, *collage).ok());
    const QByteArray before = readAll(designPath);

    collage->setColorizationLevel(0.25);
    quint64 charge = 0;
    ASSERT_TRUE(collageFromJsonData(collage->jsonStringNSData().value(), 0, &charge));
    const quint64 budget = charge - c.short_;
    document.setDesignParseBudget(budget);
    const Status saved = save(document, package, *collage);

    if (!c.refusal) {
        ASSERT_TRUE(saved.ok()) << saved.error().message.toStdString();
        const Result<QByteArray> payload = WorkWithFileFormat::readPayload(readAll(designPath));
        ASSERT_TRUE(payload);
        const Result<std::unique_ptr<Collage>> reopened =
            collageFromJsonData(payload.value(), budget);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened.value()->images().size(), c.pictures);
        EXPECT_EQ(reopened.value()->colorizationLevel(), 0.25);
        return;
    }
    ASSERT_FALSE(saved.ok());
    EXPECT_TRUE(saved.error().message.contains(QLatin1String(c.refusal)))
        << saved.error().message.toStdString();
    EXPECT_TRUE(saved.error().message.contains(QStringLiteral(" MB")))
        << saved.error().message.toStdString();
    EXPECT_EQ(readAll(designPath), before);
    const QStringList left =
        QDir(m_folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.filter(QStringLiteral(".saving-")).isEmpty()) << left.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Roads, DesignParseBudget,
    ::testing::Values(
        BudgetCase{"LibraryTakingTheWholeBudgetFromACopy", Road::FromACopy, 3000, 4, 0, nullptr},
        BudgetCase{"LibraryTakingTheWholeBudgetAsBytes", Road::AsBytes, 3000, 4, 0, nullptr},
        BudgetCase{"LibraryOverTheBudgetFromACopy", Road::FromACopy, 3000, 4, 1,
                   "picture library is too large"},
        BudgetCase{"LibraryOverTheBudgetAsBytes", Road::AsBytes, 3000, 4, 1,
                   "picture library is too large"},
        BudgetCase{"CellsOverTheBudgetFromACopy", Road::FromACopy, 2, 40, 1, "too many cells"},
        BudgetCase{"CellsOverTheBudgetAsBytes", Road::AsBytes, 2, 40, 1, "too many cells"}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quillon
