/*
 * Starts a GUI application and loads the test font once per test program, then hands that font out
 * and records observer callbacks for the model tests. The environment is registered during static
 * initialization, so gtest runs SetUp before any test, and g_family is filled before testFont
 * reads it. RecordingObserver appends one Event per callback, and the text callbacks also append
 * the item's address.
 */
#include "texttestsupport.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>

#include <memory>

namespace quillon {

namespace {

QString g_family;

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // An existing platform setting is kept. The offscreen platform lets fonts work without a
        // display, and it has to be set before the application is constructed.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // An application is created only if none exists yet, so TearDown destroys only one this
        // environment made.
        if (QCoreApplication::instance() == nullptr) {
            m_application = std::make_unique<QGuiApplication>(m_argc, m_argv);
        }
        const int id = QFontDatabase::addApplicationFont(QUILLON_TEST_DATA "/DejaVuSans.ttf");
        ASSERT_NE(id, -1) << "the test font could not be loaded";
        // value(0) yields an empty family if the font registers no families.
        g_family = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    void TearDown() override { m_application.reset(); }

private:
    // QGuiApplication keeps references to argc and argv, so these live as members for as long as
    // m_application does.
    int m_argc = 1;
    char m_name[16] = "model_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QGuiApplication> m_application;
};

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

QFont testFont(double size) {
    QFont font(g_family);
    font.setPointSizeF(size);
    return font;
}

void RecordingObserver::collageWillChange(Collage&, const QString& key, const QVariant& oldValue) {
    events.push_back({"will", key, oldValue, {}});
}

void RecordingObserver::collageDidChange(Collage&, const QString& key, const QVariant& oldValue,
                                         const QVariant& newValue) {
    events.push_back({"did", key, oldValue, newValue});
}

void RecordingObserver::textWillChange(TextPosition& item, const QString& key,
                                       const QVariant& oldValue) {
    events.push_back({"textWill", key, oldValue, {}});
    // items grows only on text callbacks, so its indices line up with events only when no collage
    // callbacks are mixed in.
    items.push_back(&item);
}

void RecordingObserver::textDidChange(TextPosition& item, const QString& key,
                                      const QVariant& oldValue, const QVariant& newValue) {
    events.push_back({"textDid", key, oldValue, newValue});
    items.push_back(&item);
}

}  // namespace quillon
