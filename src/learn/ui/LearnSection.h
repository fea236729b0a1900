#pragma once

#include "widgets/Icon.h"

#include <QString>
#include <array>

namespace tavrin {

// The five Learn sections, in sidebar order.
enum class LearnSection { library, pairing, interpretation, profiles, training };

inline constexpr std::array<LearnSection, 5> kAllLearnSections{LearnSection::library, LearnSection::pairing,
                                                               LearnSection::interpretation, LearnSection::profiles,
                                                               LearnSection::training};

// The case name ("library", ...), which is also the section's identity.
QString rawValue(LearnSection section);
QString learnSectionTitle(LearnSection section);
QString learnSectionSubtitle(LearnSection section);
// The symbol the sidebar shows.
Icon learnSectionSymbol(LearnSection section);

} // namespace tavrin
