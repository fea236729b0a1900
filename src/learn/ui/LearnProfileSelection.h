#pragma once

#include "learn/data/LearnDocument.h"

#include <optional>

namespace tavrin {
class LearnStore;
}

namespace tavrin::learnview {

// The profile the profiles and training sections show: the selected one, else the first profile
// (also when the selected identifier names no profile), else none.
std::optional<LearnProfile> shownProfile(const LearnStore& store);

} // namespace tavrin::learnview
