#pragma once

#include <memory>

namespace tavrin {

class AccessAPIClient;

// The environment's handle on batch analysis. The queue does the batch work itself; this only
// keeps the client and the per-job image limit that the queue's batch size follows.
class AIAnalysisBatchServicing {
public:
    virtual ~AIAnalysisBatchServicing() = default;
};

class AIAnalysisBatchService final : public AIAnalysisBatchServicing {
public:
    static constexpr int kDefaultMaxSubmissionItemsPerJob = 8;

    explicit AIAnalysisBatchService(std::shared_ptr<const AccessAPIClient> client,
                                    int maxSubmissionItemsPerJob = kDefaultMaxSubmissionItemsPerJob)
        : client_(std::move(client)), maxSubmissionItemsPerJob_(maxSubmissionItemsPerJob) {}

    const std::shared_ptr<const AccessAPIClient>& client() const { return client_; }
    int maxSubmissionItemsPerJob() const { return maxSubmissionItemsPerJob_; }

private:
    std::shared_ptr<const AccessAPIClient> client_;
    int maxSubmissionItemsPerJob_;
};

} // namespace tavrin
