#pragma once

#include <QLoggingCategory>

// One logging category per area that logs, prefixed with the application identifier.
// Paths, operations and status codes are logged as plain values; secrets never are.
namespace tavrin {

inline constexpr const char* kApplicationIdentifier = "app.tavrin";

Q_DECLARE_LOGGING_CATEGORY(lcMetadataEngine)
Q_DECLARE_LOGGING_CATEGORY(lcImportedAIAnalysis)
Q_DECLARE_LOGGING_CATEGORY(lcAIAnalysis)
Q_DECLARE_LOGGING_CATEGORY(lcAccessAPIClient)
Q_DECLARE_LOGGING_CATEGORY(lcAiAnalysisQueue)
Q_DECLARE_LOGGING_CATEGORY(lcFullDefinition)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcSingleInstance)

} // namespace tavrin
