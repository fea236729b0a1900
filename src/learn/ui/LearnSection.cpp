/*
 * Maps each LearnSection to its raw identity string, its sidebar title, its subtitle and its
 * sidebar icon, each through a switch with one case per enumerator.
 */
#include "learn/ui/LearnSection.h"

namespace tavrin {

QString rawValue(LearnSection section) {
    switch (section) {
    case LearnSection::library: return QStringLiteral("library");
    case LearnSection::pairing: return QStringLiteral("pairing");
    case LearnSection::interpretation: return QStringLiteral("interpretation");
    case LearnSection::profiles: return QStringLiteral("profiles");
    case LearnSection::training: return QStringLiteral("training");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; the
    // empty string it returns matches no section's raw value.
    return {};
}

// A title differs from its raw value only by the capital first letter: library becomes Library.
QString learnSectionTitle(LearnSection section) {
    switch (section) {
    case LearnSection::library: return QStringLiteral("Library");
    case LearnSection::pairing: return QStringLiteral("Pairing");
    case LearnSection::interpretation: return QStringLiteral("Interpretation");
    case LearnSection::profiles: return QStringLiteral("Profiles");
    case LearnSection::training: return QStringLiteral("Training");
    }
    return {};
}

// One short phrase per section, which the sidebar item shows under the title.
QString learnSectionSubtitle(LearnSection section) {
    switch (section) {
    case LearnSection::library: return QStringLiteral("Imported files and folder trees");
    case LearnSection::pairing: return QStringLiteral("Review RAW to edited matches");
    case LearnSection::interpretation: return QStringLiteral("Translate pairs into edit targets");
    case LearnSection::profiles: return QStringLiteral("Style sets and source folders");
    case LearnSection::training: return QStringLiteral("Build the local style model");
    }
    return {};
}

// The sidebar item draws this icon on its tile, tinted by the item's selection state.
Icon learnSectionSymbol(LearnSection section) {
    switch (section) {
    case LearnSection::library: return Icon::tray;
    case LearnSection::pairing: return Icon::refresh;
    case LearnSection::interpretation: return Icon::brain;
    case LearnSection::profiles: return Icon::people;
    case LearnSection::training: return Icon::sparkles;
    }
    return Icon::tray; // not reached: every section is listed
}

} // namespace tavrin
