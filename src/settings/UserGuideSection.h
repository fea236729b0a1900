#pragma once

#include "widgets/Icon.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace tavrin {

// The sections of the built-in user guide, in sidebar order. The raw value of a section is its
// case name.
enum class UserGuideSection { overview, importLibrary, grid, review, develop, learn, aiAnalysis, settings, storageCommands };

inline constexpr std::array<UserGuideSection, 9> kAllUserGuideSections{
    UserGuideSection::overview, UserGuideSection::importLibrary, UserGuideSection::grid,
    UserGuideSection::review,   UserGuideSection::develop,       UserGuideSection::learn,
    UserGuideSection::aiAnalysis, UserGuideSection::settings,    UserGuideSection::storageCommands};

enum class GuideListStyle { bullets, numbered };

// One titled block of a section: a bullet or numbered list.
struct UserGuideBlock {
    QString heading;
    GuideListStyle style = GuideListStyle::bullets;
    QStringList items;

    bool operator==(const UserGuideBlock& other) const = default;
};

// Everything the guide shows for a section. The texts are fixed and shown exactly as written
// (backquotes included: the guide has no markup).
struct UserGuideSectionContent {
    UserGuideSection section;
    QString rawValue;
    QString title;
    QString subtitle;
    Icon symbol;
    QString introduction;
    QList<UserGuideBlock> blocks;
};

const UserGuideSectionContent& guideContent(UserGuideSection section);

QString rawValue(UserGuideSection section);
std::optional<UserGuideSection> userGuideSectionFromRaw(const QString& raw);
size_t hashValue(UserGuideSection section) noexcept;

} // namespace tavrin
