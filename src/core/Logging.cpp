/*
 * Defines the logging categories the header declares, one per area; each name is the application
 * identifier followed by the area, which is what logging rules filter on.
 */
#include "core/Logging.h"

namespace tavrin {

Q_LOGGING_CATEGORY(lcMetadataEngine, "app.tavrin.MetadataEngine")
Q_LOGGING_CATEGORY(lcImportedAIAnalysis, "app.tavrin.ImportedAIAnalysis")
Q_LOGGING_CATEGORY(lcAIAnalysis, "app.tavrin.AIAnalysis")
Q_LOGGING_CATEGORY(lcAccessAPIClient, "app.tavrin.AccessAPIClient")
Q_LOGGING_CATEGORY(lcAiAnalysisQueue, "app.tavrin.AiAnalysisQueue")
Q_LOGGING_CATEGORY(lcFullDefinition, "app.tavrin.FullDefinition")
Q_LOGGING_CATEGORY(lcSettings, "app.tavrin.Settings")
Q_LOGGING_CATEGORY(lcSingleInstance, "app.tavrin.SingleInstance")

} // namespace tavrin
