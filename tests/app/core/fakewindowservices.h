/*
 * Test doubles for the window and desktop services that a controller calls. Every request is
 * appended to a public list, and every answer is taken from a public field that the test fills in
 * beforehand. Alerts, panels, mail and desktop-picture requests deliver their answers through a
 * queued call on the application object, so their completions run only when the test lets the
 * event loop turn, for example with processEventsUntil. The URL opener, the progress sheet, the
 * spinner and notifications change state at once and call nothing back.
 */
#pragma once

#include "app/core/windowservices.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <utility>
#include <vector>

namespace quillon::testing {

// Answers synchronously, unlike the panels and alerts, and keeps no per-call answer: every call
// returns the current value of answer.
class RecordingUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override {
        opened.push_back(url);
        return answer;
    }
    // Addresses in the order they were asked for, including the ones answered with false.
    std::vector<QUrl> opened;
    // Whether a handler takes the addresses.
    bool answer = true;
};

// The desktop's sharing services as a test prepares them; records what it is asked and answers
// later with prepared results.
class FakeDesktopSharing : public DesktopSharing {
public:
    bool canComposeEmail() const override { return hasMailComposer; }
    void composeEmail(const QString& attachment, const QString& body,
                      std::function<void(Status)> done) override {
        // Recorded before the answer is queued, so a test can inspect the request while the
        // completion is still pending.
        emails.push_back({attachment, body});
        answerLater(std::move(done), emailAnswer);
    }
    bool canSetDesktopPicture() const override { return hasDesktopPicture; }
    void setDesktopPicture(const QString& picture, std::function<void(Status)> done) override {
        desktopPictures << picture;
        answerLater(std::move(done), desktopPictureAnswer);
    }
    QString defaultPictureViewerName() const override { return viewerName; }

    // The Status is passed by value, so it is the field's value at the moment of the request.
    // Changing emailAnswer afterwards does not alter an answer already queued. A QCoreApplication
    // must exist, and done runs on its thread.
    static void answerLater(std::function<void(Status)> done, Status answer) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done = std::move(done), answer = std::move(answer)] { done(answer); },
            Qt::QueuedConnection);
    }

    bool hasMailComposer = false;
    bool hasDesktopPicture = false;
    QString viewerName;
    Status emailAnswer;
    Status desktopPictureAnswer;
    // Pairs of attachment path and body text, one pair for each composeEmail call.
    std::vector<std::pair<QString, QString>> emails;
    QStringList desktopPictures;
};

// Records what the controller asks of its window and answers panels with prepared paths.
class FakeWindowServices : public WindowServices {
public:
    void showAlert(const AlertRequest& alert, std::function<void(int)> completion) override {
        alerts.push_back(alert);
        // A null completion is allowed for alerts and simply gets no answer. alertAnswer is copied
        // now, so later edits to the field leave pending answers unchanged.
        if (completion) later([completion, answer = alertAnswer] { completion(answer); });
    }
    void runOpenPanel(const OpenPanelRequest& panel,
                      std::function<void(const QStringList&)> completion) override {
        openPanels.push_back(panel);
        // The answer is copied into the lambda when the panel is asked for, not when the
        // completion runs.
        later([completion, answer = openPanelAnswer] { completion(answer); });
    }
    void runSavePanel(const SavePanelRequest& panel,
                      std::function<void(const QString&)> completion) override {
        savePanels.push_back(panel);
        later([completion, answer = savePanelAnswer] { completion(answer); });
    }
    void runExportPanel(const ExportPanelRequest& panel,
                        std::function<void(const ExportPanelAnswer&)> completion) override {
        exportPanels.push_back(panel);
        later([completion, answer = exportPanelAnswer] { completion(answer); });
    }
    // Both services are members, handed out by reference, so a test sets their fields directly
    // through opener and desktop.
    UrlOpener& urlOpener() override { return opener; }
    DesktopSharing& desktopSharing() override { return desktop; }

    void showProgressSheet(const QString& title, const QString& explanation) override {
        sheetShown = true;
        sheetTitles << title;
        // sheetTexts also collects every later explanation, so its length is the number of shows
        // plus the number of updates. sheetTitles grows only on shows.
        sheetTexts << explanation;
    }
    void setProgressSheetExplanation(const QString& explanation) override {
        sheetTexts << explanation;
    }
    void endProgressSheet() override {
        sheetShown = false;
        // Counts every end, even one with no sheet showing.
        ++sheetsEnded;
    }
    void startBusySpinner() override { spinning = true; }
    void stopBusySpinner() override { spinning = false; }
    void showPopUpNotification(const QString& text) override { notifications << text; }

    // Alerts and panels answer later, from the event loop, as the window's do.
    static void later(std::function<void()> answer) {
        // The call is queued rather than direct, so an answer never arrives inside the call that
        // asked for it. This matches how the window's own answers arrive.
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(answer),
                                  Qt::QueuedConnection);
    }

    std::vector<AlertRequest> alerts;
    int alertAnswer = 0;
    std::vector<OpenPanelRequest> openPanels;
    QStringList openPanelAnswer;
    std::vector<SavePanelRequest> savePanels;
    QString savePanelAnswer;
    std::vector<ExportPanelRequest> exportPanels;
    ExportPanelAnswer exportPanelAnswer;
    RecordingUrlOpener opener;
    FakeDesktopSharing desktop;
    bool sheetShown = false;
    int sheetsEnded = 0;
    QStringList sheetTitles;
    QStringList sheetTexts;
    bool spinning = false;
    QStringList notifications;
};

// Runs the event loop until done() holds or timeoutMs pass; answers done().
inline bool processEventsUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        // Each pass handles pending events for at most 10 ms before the clock and the condition
        // are checked again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // The condition is checked once more, so one that became true during the last pass still
    // counts, even after the timeout has passed.
    return done();
}

}  // namespace quillon::testing
