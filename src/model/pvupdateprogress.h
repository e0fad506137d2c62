#pragma once

#include <QString>
#include <QtGlobal>

namespace quillon {

// Where a long job reports how far it is: adding pictures, generating a mosaic (analysis and
// placement), rendering and exporting all report through it, so that one receiver serves every
// job. Workers call it from their own threads, one call at a time per job; the receiver moves
// the update to wherever it shows it. A job given no receiver (null) reports nothing.
class PVUpdateProgress {
public:
    virtual ~PVUpdateProgress() = default;

    // A text to show as it stands: adding pictures reports progressCountText of the pictures
    // taken so far.
    virtual void updateProgressWithString(const QString& text) = 0;
    // A percentage in 0..100, never falling within one job; redraw asks for the canvas to be
    // refreshed as well. A receiver that shows a text shows progressPercentageText.
    virtual void updateProgress(qint64 percentage, bool redraw) = 0;

    // The progress texts, translated in the context "PVUpdateProgress":
    // "This will take a few minutes...", the explanation under every job's title.
    static QString explanationText();
    // The explanation, a blank and a running count: "This will take a few minutes... 12".
    static QString progressCountText(qint64 count);
    // The explanation, a blank, the percentage and a percent sign:
    // "This will take a few minutes... 40%".
    static QString progressPercentageText(qint64 percentage);
};

}  // namespace quillon
