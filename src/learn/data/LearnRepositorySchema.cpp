// Creating the Learn tables and emptying the document's.
#include "learn/data/LearnRepositoryInternal.h"

namespace tavrin::learnrepository {

namespace {

const char* const kTableStatements[] = {
    "CREATE TABLE IF NOT EXISTS creative_library_metadata ("
    " metadata_key TEXT PRIMARY KEY NOT NULL,"
    " metadata_value TEXT)",

    "CREATE TABLE IF NOT EXISTS creative_library_indexed_files ("
    " position INTEGER NOT NULL,"
    " id TEXT PRIMARY KEY NOT NULL,"
    " file_path TEXT NOT NULL UNIQUE,"
    " file_name TEXT NOT NULL,"
    " file_extension TEXT NOT NULL,"
    " folder_path TEXT NOT NULL,"
    " file_size INTEGER NOT NULL,"
    " modified_at INTEGER,"
    " captured_at INTEGER,"
    " sequence_number TEXT,"
    " kind TEXT NOT NULL)",

    "CREATE TABLE IF NOT EXISTS creative_library_profiles ("
    " position INTEGER NOT NULL,"
    " id TEXT PRIMARY KEY NOT NULL,"
    " name TEXT NOT NULL,"
    " created_at INTEGER NOT NULL,"
    " updated_at INTEGER NOT NULL,"
    " last_trained_at INTEGER,"
    " last_training_summary TEXT NOT NULL,"
    " trained_model_path TEXT)",

    "CREATE TABLE IF NOT EXISTS creative_library_pairing_workspace ("
    " position INTEGER NOT NULL,"
    " id TEXT PRIMARY KEY NOT NULL,"
    " name TEXT NOT NULL,"
    " created_at INTEGER NOT NULL,"
    " updated_at INTEGER NOT NULL,"
    " state TEXT NOT NULL)",

    "CREATE TABLE IF NOT EXISTS creative_library_profile_source_folders ("
    " profile_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " folder_path TEXT NOT NULL,"
    " PRIMARY KEY (profile_id, position))",

    "CREATE TABLE IF NOT EXISTS creative_library_pairing_workspace_source_folders ("
    " position INTEGER NOT NULL,"
    " folder_path TEXT NOT NULL)",

    "CREATE TABLE IF NOT EXISTS creative_library_pair_candidates ("
    " id TEXT PRIMARY KEY NOT NULL,"
    " profile_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " edited_file_id TEXT NOT NULL,"
    " raw_file_id TEXT,"
    " confidence REAL NOT NULL,"
    " reason TEXT NOT NULL,"
    " status TEXT NOT NULL,"
    " selected_raw_file_id TEXT)",

    "CREATE TABLE IF NOT EXISTS creative_library_pairing_workspace_pair_candidates ("
    " id TEXT PRIMARY KEY NOT NULL,"
    " position INTEGER NOT NULL,"
    " edited_file_id TEXT NOT NULL,"
    " raw_file_id TEXT,"
    " confidence REAL NOT NULL,"
    " reason TEXT NOT NULL,"
    " status TEXT NOT NULL,"
    " selected_raw_file_id TEXT)",

    "CREATE TABLE IF NOT EXISTS creative_library_pair_candidate_raw_file_ids ("
    " candidate_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " raw_file_id TEXT NOT NULL,"
    " PRIMARY KEY (candidate_id, position))",

    "CREATE TABLE IF NOT EXISTS creative_library_pairing_workspace_pair_candidate_raw_file_ids ("
    " candidate_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " raw_file_id TEXT NOT NULL,"
    " PRIMARY KEY (candidate_id, position))",

    "CREATE TABLE IF NOT EXISTS creative_library_conflicts ("
    " id TEXT PRIMARY KEY NOT NULL,"
    " profile_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " edited_file_id TEXT NOT NULL,"
    " kind TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " message TEXT NOT NULL,"
    " selected_raw_file_id TEXT,"
    " resolution TEXT)",

    "CREATE TABLE IF NOT EXISTS creative_library_pairing_workspace_conflicts ("
    " id TEXT PRIMARY KEY NOT NULL,"
    " position INTEGER NOT NULL,"
    " edited_file_id TEXT NOT NULL,"
    " kind TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " message TEXT NOT NULL,"
    " selected_raw_file_id TEXT,"
    " resolution TEXT)",

    "CREATE TABLE IF NOT EXISTS creative_library_conflict_raw_file_ids ("
    " conflict_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " raw_file_id TEXT NOT NULL,"
    " PRIMARY KEY (conflict_id, position))",

    "CREATE TABLE IF NOT EXISTS creative_library_pairing_workspace_conflict_raw_file_ids ("
    " conflict_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " raw_file_id TEXT NOT NULL,"
    " PRIMARY KEY (conflict_id, position))",

    "CREATE TABLE IF NOT EXISTS creative_library_interpretation_results ("
    " id TEXT PRIMARY KEY NOT NULL,"
    " pair_candidate_id TEXT UNIQUE NOT NULL,"
    " started_at INTEGER NOT NULL,"
    " completed_at INTEGER,"
    " phase TEXT NOT NULL,"
    " edited_file_id TEXT NOT NULL,"
    " raw_file_id TEXT NOT NULL,"
    " edited_file_path TEXT NOT NULL DEFAULT '',"
    " raw_file_path TEXT NOT NULL DEFAULT '',"
    " edited_file_name TEXT NOT NULL,"
    " raw_file_name TEXT NOT NULL,"
    " raw_image_width INTEGER NOT NULL DEFAULT 0,"
    " raw_image_height INTEGER NOT NULL DEFAULT 0,"
    " edited_image_width INTEGER NOT NULL DEFAULT 0,"
    " edited_image_height INTEGER NOT NULL DEFAULT 0,"
    " interpreted_preview_path TEXT NOT NULL,"
    " interpreted_crop_x REAL NOT NULL DEFAULT 0,"
    " interpreted_crop_y REAL NOT NULL DEFAULT 0,"
    " interpreted_crop_width REAL NOT NULL DEFAULT 1,"
    " interpreted_crop_height REAL NOT NULL DEFAULT 1,"
    " interpreted_crop_pixel_width INTEGER NOT NULL DEFAULT 0,"
    " interpreted_crop_pixel_height INTEGER NOT NULL DEFAULT 0,"
    " comparison_score REAL NOT NULL,"
    " average_difference REAL NOT NULL,"
    " exposure_shift REAL NOT NULL,"
    " highlights_shift REAL NOT NULL DEFAULT 0,"
    " shadows_shift REAL NOT NULL DEFAULT 0,"
    " contrast_shift REAL NOT NULL,"
    " temperature_shift REAL NOT NULL,"
    " tint_shift REAL NOT NULL,"
    " saturation_shift REAL NOT NULL,"
    " sharpening_shift REAL NOT NULL,"
    " adjustment_confidence REAL NOT NULL,"
    " adjustment_summary TEXT NOT NULL,"
    " trained_at INTEGER,"
    " trained_profile_ids TEXT NOT NULL DEFAULT '[]')",
};

const char* const kIndexStatements[] = {
    "CREATE INDEX IF NOT EXISTS creative_library_profiles_position_index"
    " ON creative_library_profiles (position)",
    "CREATE INDEX IF NOT EXISTS creative_library_pairing_workspace_position_index"
    " ON creative_library_pairing_workspace (position)",
    "CREATE INDEX IF NOT EXISTS creative_library_indexed_files_position_index"
    " ON creative_library_indexed_files (position)",
    "CREATE INDEX IF NOT EXISTS creative_library_pair_candidates_profile_index"
    " ON creative_library_pair_candidates (profile_id, position)",
    "CREATE INDEX IF NOT EXISTS creative_library_conflicts_profile_index"
    " ON creative_library_conflicts (profile_id, position)",
    "CREATE INDEX IF NOT EXISTS creative_library_pairing_workspace_pair_candidates_position_index"
    " ON creative_library_pairing_workspace_pair_candidates (position)",
    "CREATE INDEX IF NOT EXISTS creative_library_pairing_workspace_conflicts_position_index"
    " ON creative_library_pairing_workspace_conflicts (position)",
};

// Emptied by every document save, in this order; the results table is never among them.
const char* const kDocumentTables[] = {
    "creative_library_conflict_raw_file_ids",
    "creative_library_conflicts",
    "creative_library_pair_candidate_raw_file_ids",
    "creative_library_pair_candidates",
    "creative_library_profile_source_folders",
    "creative_library_profiles",
    "creative_library_pairing_workspace_conflict_raw_file_ids",
    "creative_library_pairing_workspace_conflicts",
    "creative_library_pairing_workspace_pair_candidate_raw_file_ids",
    "creative_library_pairing_workspace_pair_candidates",
    "creative_library_pairing_workspace_source_folders",
    "creative_library_pairing_workspace",
    "creative_library_indexed_files",
    "creative_library_metadata",
};

} // namespace

const QString kSelectedProfileKey = QStringLiteral("selected_profile_id");

const QString kResultColumns = QStringLiteral(
    "id, pair_candidate_id, started_at, completed_at, phase, edited_file_id, raw_file_id, "
    "edited_file_path, raw_file_path, edited_file_name, raw_file_name, "
    "raw_image_width, raw_image_height, edited_image_width, edited_image_height, "
    "interpreted_preview_path, interpreted_crop_x, interpreted_crop_y, interpreted_crop_width, "
    "interpreted_crop_height, interpreted_crop_pixel_width, interpreted_crop_pixel_height, "
    "comparison_score, average_difference, exposure_shift, highlights_shift, shadows_shift, "
    "contrast_shift, temperature_shift, tint_shift, saturation_shift, sharpening_shift, "
    "adjustment_confidence, adjustment_summary, trained_at, trained_profile_ids");

void prepareSchema(SQLiteConnection& connection) {
    executeSQL(QStringLiteral("PRAGMA foreign_keys = ON;"), connection);
    for (const char* statement : kTableStatements) {
        executeSQL(QLatin1String(statement), connection);
    }
    for (const char* statement : kIndexStatements) {
        executeSQL(QLatin1String(statement), connection);
    }
}

void deleteDocumentTables(SQLiteConnection& connection) {
    for (const char* table : kDocumentTables) {
        executeSQL(QStringLiteral("DELETE FROM ") + QLatin1String(table), connection);
    }
}

} // namespace tavrin::learnrepository
