#pragma once

#include <QString>
#include <functional>

namespace tavrin {

// What a question shows, read when it is presented.
struct QuestionTexts {
    QString title;
    QString message;
    QString confirmTitle;
    // The confirming button destroys something (it is drawn and placed as such).
    bool destructive = false;
    QString cancelTitle = QStringLiteral("Cancel");

    bool operator==(const QuestionTexts&) const = default;
};

// A question a store raises through a flag (StoreQuestionPresenter follows the flag): what it
// says, and what its confirming button does.
struct StoreQuestion {
    // Names the question's dialog (tests and the screenshot tour find it by this name).
    QString name;
    std::function<QuestionTexts()> texts;
    std::function<void()> confirm;
};

// The texts of the main window's three questions.
namespace rootquestions {

inline const QString kIntegrityRepairSentence = QStringLiteral(
    " Repair will regenerate missing previews, thumbnails, and full-definition files from the original RAW assets.");

// "Cache integrity issue": the check's message followed by the repair sentence; "Repair now" or
// "Later".
QuestionTexts integrityAlert(const QString& integrityMessage);
// "Reset catalog?"
QuestionTexts resetCatalog();
// "Delete asset?" or, for two or more pending assets, "Delete assets?".
QuestionTexts deleteAssets(qsizetype pendingCount);

} // namespace rootquestions

} // namespace tavrin
