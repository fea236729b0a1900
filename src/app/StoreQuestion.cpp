/*
 * Builds the texts for the main window's questions, in the QuestionTexts field order: title,
 * message, confirming button, whether it destroys something, cancel button.
 */
#include "app/StoreQuestion.h"

namespace tavrin::rootquestions {

QuestionTexts integrityAlert(const QString& integrityMessage) {
    // The check's message runs straight into the repair sentence, which brings its own leading
    // space. False keeps Return on "Repair now", since the presenter makes Cancel the default only
    // for destructive questions.
    return {QStringLiteral("Cache integrity issue"), integrityMessage + kIntegrityRepairSentence,
            QStringLiteral("Repair now"), false, QStringLiteral("Later")};
}

QuestionTexts resetCatalog() {
    return {QStringLiteral("Reset catalog?"),
            QStringLiteral("This deletes the local catalog and cached metadata so you can import the photos again."),
            QStringLiteral("Reset Catalog"), true, QStringLiteral("Cancel")};
}

QuestionTexts deleteAssets(qsizetype pendingCount) {
    // A count of 0 or 1 takes the singular wording; 2 or more takes the plural.
    if (pendingCount >= 2) {
        return {QStringLiteral("Delete assets?"),
                QStringLiteral(
                    "This removes the selected assets from the catalog and deletes cached previews and FD images."),
                QStringLiteral("Delete Assets"), true, QStringLiteral("Cancel")};
    }
    return {QStringLiteral("Delete asset?"),
            QStringLiteral("This removes the selected asset from the catalog and deletes cached previews and FD images."),
            QStringLiteral("Delete Asset"), true, QStringLiteral("Cancel")};
}

} // namespace tavrin::rootquestions
