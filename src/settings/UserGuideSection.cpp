/*
 * Holds the guide's entire text in one static table of nine entries and answers lookups against
 * it. guideContent indexes the table directly by the section's integer value, and rawValue reads
 * the key string from that entry. userGuideSectionFromRaw searches the table for a key string, and
 * hashValue hashes the section's integer value. Each entry carries the section, its key string, a
 * title, a subtitle, a symbol and an introduction. It also carries its blocks, each with a
 * heading, a list style and its item texts.
 */
#include "settings/UserGuideSection.h"

#include <QHashFunctions>

namespace tavrin {

using namespace Qt::Literals::StringLiterals;

namespace {

// The guide's whole text, one entry per section in declaration order.
const std::array<UserGuideSectionContent, 9>& guideTable() {
    // The function-local static is built once, on the first call, and lives until the program
    // ends. References returned from guideContent therefore stay valid. The doubled braces are the
    // aggregate initialiser std::array needs. Each _s literal from Qt's string-literal namespace
    // yields a QString straight from UTF-16 text.
    static const std::array<UserGuideSectionContent, 9> table{{
        {UserGuideSection::overview, u"overview"_s, u"Overview"_s, u"How Tavrin is organized"_s, Icon::home,
         u"Tavrin is a native Linux photo workflow app built around a local catalog, three working modes, and progressive background loading. This guide explains how the pieces fit together so you can move from importing to reviewing, editing, and training with less friction."_s,
         {
          {u"How Tavrin is organized"_s, GuideListStyle::bullets,
           {u"The app is built around three working modes: Review, Develop, and Learn."_s,
            u"Importing happens first, then the catalog, previews, and metadata fill in progressively."_s,
            u"Review and Develop share the same selected asset so you can move from culling to editing without losing context."_s}},
          {u"Recommended workflow"_s, GuideListStyle::numbered,
           {u"Import a folder of RAW or image files into the local catalog."_s,
            u"Use Grid to scan the batch and narrow the selection."_s,
            u"Open Review for single-image inspection and zooming."_s,
            u"Switch to Develop when you want to adjust the RAW file."_s,
            u"Use Learn if you are building or training a creative library profile."_s}},
          {u"What stays local"_s, GuideListStyle::bullets,
           {u"The catalog, settings, caches, and Learn data are stored on disk in Application Support."_s,
            u"The app extracts metadata through its metadata-engine bridge and renders previews and exports with its own CPU rendering."_s,
            u"AI analysis, when enabled, sends cached thumbnails through the access API instead of the original RAW file."_s}}}},
        {UserGuideSection::importLibrary, u"importLibrary"_s, u"Import & Library"_s, u"Bring photos into the catalog"_s, Icon::folderAdd,
         u"Importing is the entry point for every workflow. Tavrin scans supported files, inserts folder roots immediately, and fills in metadata and previews as background work finishes."_s,
         {
          {u"Importing photos"_s, GuideListStyle::bullets,
           {u"Start with File > Import Photos or the `Ctrl+O` shortcut."_s,
            u"The importer scans supported RAW and image files and walks up to two nested subdirectory levels."_s,
            u"Placeholder assets appear first so you can start browsing while metadata and previews continue in the background."_s}},
          {u"Library behavior"_s, GuideListStyle::bullets,
           {u"Imported folder roots are inserted immediately so the folder tree is visible before the import finishes."_s,
            u"Search and structured filters are shared across Grid, Review, and Develop."_s,
            u"The folder tree compresses single-child chains and starts collapsed to keep the sidebar readable."_s}},
          {u"When something looks wrong"_s, GuideListStyle::bullets,
           {u"The startup integrity check can repair missing previews, thumbnails, and full-definition files from the original RAW assets."_s,
            u"Reset Catalog clears the local catalog and cached metadata so you can re-import from scratch."_s,
            u"Use import as the source of truth; the app is designed to rebuild its derived data from the original files."_s}}}},
        {UserGuideSection::grid, u"grid"_s, u"Grid"_s, u"Scan and cull in bulk"_s, Icon::grid,
         u"Grid is the fastest place to scan a batch, compare thumbnails, and build a selection before you open a single photo in more detail."_s,
         {
          {u"What Grid is for"_s, GuideListStyle::bullets,
           {u"Grid is optimized for fast culling and scanning of a large batch of photos."_s,
            u"It uses a dense thumbnail layout so you can compare more images at once."_s,
            u"Multi-selection and keyboard navigation are built in for batch review."_s}},
          {u"Working efficiently"_s, GuideListStyle::bullets,
           {u"The shared top-bar thumbnail size control changes Grid density without affecting Review filmstrip thumbnails."_s,
            u"The selected asset stays visible while you navigate with the arrow keys."_s,
            u"Grid and the other browsing modes reuse the same visible catalog state, so search results and filters stay in sync."_s}}}},
        {UserGuideSection::review, u"review"_s, u"Review"_s, u"Inspect a single photo in detail"_s, Icon::photoOnPhoto,
         u"Review is centered on one asset at a time. It prioritizes smooth preview-first rendering and gives you the tools to zoom, inspect metadata, and move quickly through nearby images."_s,
         {
          {u"Focused inspection"_s, GuideListStyle::bullets,
           {u"Review is designed for one asset at a time."_s,
            u"The compact mode switch in the window header flips between Review and Develop, while the toolbar can switch between Grid and Preview."_s,
            u"The view starts with the cached preview and only upgrades to full-definition when zoom requires it."_s}},
          {u"Zoom and rendering"_s, GuideListStyle::bullets,
           {u"Zoom is normalized so `0` means preview and `1` means full-definition `1:1`."_s,
            u"Pinch gestures, mouse wheel zoom, toolbar controls, 1:1, and fit-size actions are all supported."_s,
            u"The preview remains visible while full-definition is loading, and the render threshold uses hysteresis to avoid flicker."_s}},
          {u"Navigation and inspection"_s, GuideListStyle::bullets,
           {u"A horizontal filmstrip shows nearby assets and uses fixed-size cached thumbnails."_s,
            u"The inspector holds Info, Metadata, Tags, and the draggable Zoom Map."_s,
            u"Pressing Escape returns to Grid only in Review, so editing workflows in Develop keep their own key handling."_s}}}},
        {UserGuideSection::develop, u"develop"_s, u"Develop"_s, u"Adjust RAW files non-destructively"_s, Icon::sliders,
         u"Develop is the editing workspace. It renders RAW files natively, keeps the preview responsive, and refreshes cached derivatives when you commit changes."_s,
         {
          {u"RAW editing workflow"_s, GuideListStyle::bullets,
           {u"Develop is the dedicated RAW editing workspace for the selected asset."_s,
            u"It uses a CPU-backed preview pipeline for exposure, tone, levels, color, noise reduction, sharpening, presence, and the develop tone controls."_s,
            u"The rendered preview appears first, then the histogram is derived from that rendered image."_s}},
          {u"Crop and adjustments"_s, GuideListStyle::bullets,
           {u"Crop mode uses an overlay with drag handles, keyboard commit/cancel, and a lock-aspect toggle that can flip between portrait and landscape."_s,
            u"The right inspector panel groups the sliders into collapsible sections, with Tone starting expanded and the others collapsed."_s,
            u"Adjustments are persisted when committed, and the on-disk preview, thumbnail, and full-definition cache files are refreshed after the change."_s}},
          {u"Performance details"_s, GuideListStyle::bullets,
           {u"CPU rendering helpers are created lazily so the app does not pay the setup cost until the first render."_s,
            u"Slider drags use queue-latest handling, and JPEG regeneration is debounced so cache writes stay responsive."_s,
            u"Global reset restores the original RAW render, and saved adjustments reload when the selection changes."_s}}}},
        {UserGuideSection::learn, u"learn"_s, u"Learn"_s, u"Build and train creative library profiles"_s, Icon::brain,
         u"Learn is the Creative Library workflow. It helps you pair RAW and edited photos, interpret the differences, and train a local style profile that Develop can use later."_s,
         {
          {u"Creative Library workflow"_s, GuideListStyle::bullets,
           {u"Learn is organized around Library, Pairing, Interpretation, Profiles, and Training."_s,
            u"It is meant for importing original and edited photo archives before you train a local style profile."_s,
            u"The library tree state is precomputed off the main actor so the UI can stay responsive."_s}},
          {u"Pairing and interpretation"_s, GuideListStyle::bullets,
           {u"Pairing uses heuristics to match RAW files with edited files and surfaces conflicts, unmatched items, and manual overrides."_s,
            u"Interpretation compares the paired images, estimates adjustment targets, and stores the results for later training."_s,
            u"Interpretation can be stopped and restarted, and it finishes the current pair before stopping."_s}},
          {u"Profiles and training"_s, GuideListStyle::bullets,
           {u"Profile folder trees are managed independently from interpretation results so you can organize style sources separately."_s,
            u"Training rebuilds a fresh queue of untrained interpretation results that belong to the selected profile folders."_s,
            u"Completed interpretation results are marked as trained, and the resulting profile can later inform Develop predictions."_s}}}},
        {UserGuideSection::aiAnalysis, u"aiAnalysis"_s, u"AI Analysis"_s, u"Configure analysis and tag quality"_s, Icon::sparkles,
         u"AI analysis is optional and account-driven. When you enable it, the app sends cached thumbnails to the access API and surfaces the resulting tags in the inspector."_s,
         {
          {u"Account and access"_s, GuideListStyle::bullets,
           {u"The access API is used for registration, email verification, and AI analysis requests."_s,
            u"The Account section in Settings is where the app stores and uses the credentials needed for access."_s,
            u"User-facing copy uses the terms AI analysis, analyzed, and analyzing."_s}},
          {u"Analysis behavior"_s, GuideListStyle::bullets,
           {u"AI analysis uses the cached thumbnail image instead of the original RAW file."_s,
            u"You can enable or disable the feature, queue analysis automatically after import, and tune the confidence threshold."_s,
            u"Maximum tags per image limits how many tag predictions are surfaced for one asset."_s}},
          {u"Tag review"_s, GuideListStyle::bullets,
           {u"AI analysis tags appear in the inspector with color-coded quality indicators."_s,
            u"User tags can still be added and removed manually."_s,
            u"The tags section keeps analysis and user metadata together so you can compare automated and manual classification quickly."_s}}}},
        {UserGuideSection::settings, u"settings"_s, u"Settings & Account"_s, u"Startup, theme, and account behavior"_s, Icon::settings,
         u"Settings control startup behavior, appearance, analysis preferences, and account access. They also expose the API endpoint and the reset action for the whole app."_s,
         {
          {u"General behavior"_s, GuideListStyle::bullets,
           {u"Startup app mode picks whether the app opens in Review, Develop, or Learn."_s,
            u"Startup review view only matters when Review is the startup mode."_s,
            u"You can choose whether the app follows the system theme and whether it should remember the last library folder."_s}},
          {u"AI analysis settings"_s, GuideListStyle::bullets,
           {u"Enable or disable AI analysis without changing the rest of your library workflow."_s,
            u"Automatic analysis after import queues analysis as soon as an import finishes."_s,
            u"The confidence slider and maximum tags value let you balance completeness against noise."_s}},
          {u"Account and advanced options"_s, GuideListStyle::bullets,
           {u"The Account card connects your email to verification and analysis access."_s,
            u"The Advanced section shows the access API base URL used by the app."_s,
            u"Reset settings restores the default startup and analysis preferences."_s}}}},
        {UserGuideSection::storageCommands, u"storageCommands"_s, u"Storage & Commands"_s, u"Menus, cache files, and recovery"_s, Icon::drive,
         u"Tavrin keeps its catalog, Learn data, and caches on disk under Application Support. The command and recovery actions are designed to rebuild those derived files whenever needed."_s,
         {
          {u"Menu actions"_s, GuideListStyle::bullets,
           {u"File > Import Photos adds a folder to the catalog."_s,
            u"File > Export Selected creates the output for the current selection."_s,
            u"File > Delete Selected removes the selected assets from the catalog and deletes derived cache files."_s,
            u"File > Reset Catalog clears the local catalog and cached metadata."_s}},
          {u"Help and recovery"_s, GuideListStyle::bullets,
           {u"The Help menu opens this guide in a dedicated native window."_s,
            u"If the app reports a cache integrity issue at startup, Repair now regenerates missing previews, thumbnails, and full-definition files."_s,
            u"The guide itself is intentionally native so it can stay consistent with the rest of the app’s controls and colors."_s}},
          {u"Storage layout"_s, GuideListStyle::bullets,
           {u"SQLite stores the catalog, search index data, and Learn workflow records."_s,
            u"Preview, thumbnail, and full-definition caches live under Application Support in date-based folders."_s,
            u"Learn also keeps interpreted previews and profile artifacts on disk so it can rebuild training state later."_s}}}},
    }};
    // Every caller reads this same table, so guideContent, rawValue and userGuideSectionFromRaw
    // always agree.
    return table;
}

} // namespace

// The lookup relies on each entry's position equalling the section's integer value. Sections
// therefore have to map to 0 through 8 in the table's order, from overview to storageCommands.
// Adding a section means growing the array size and placing the entry at the matching index
// together.
const UserGuideSectionContent& guideContent(UserGuideSection section) {
    // No bounds check is made, so the section's integer value must lie within 0 to 8.
    return guideTable()[static_cast<size_t>(section)];
}

// Returns the entry's key string, for example "aiAnalysis" for UserGuideSection::aiAnalysis.
QString rawValue(UserGuideSection section) { return guideContent(section).rawValue; }

// Reverses rawValue by a linear scan over the nine entries. This is the inverse of rawValue, and
// it round-trips because every key string in the table is distinct.
std::optional<UserGuideSection> userGuideSectionFromRaw(const QString& raw) {
    for (const UserGuideSectionContent& entry : guideTable()) {
        // The comparison is exact and case-sensitive: "grid" finds UserGuideSection::grid, while
        // "Grid", which is that section's title, finds nothing.
        if (entry.rawValue == raw) {
            // The first match is returned; since no key string repeats, this is the only match.
            return entry.section;
        }
    }
    // Any string that matches no key string yields no section rather than a default, so the caller
    // has to choose a fallback.
    return std::nullopt;
}

// Hashes the section's integer value, so equal sections always give equal hashes. The function is
// marked noexcept, so it can serve in hashed containers that require a non-throwing hash.
size_t hashValue(UserGuideSection section) noexcept { return qHash(static_cast<int>(section)); }

} // namespace tavrin
