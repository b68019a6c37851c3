// The tables, keys, indexes and seed rows of the Varnolt database, for SQLite and PostgreSQL,
// and the steps that bring an older database to the current schema version.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "data/Database.h"

namespace varnolt {

namespace DatabaseSchema {

// One upgrade step: applied to a database at version toVersion - 1, inside the upgrade's
// transaction, it leaves the database at toVersion (the caller records the version).
struct UpgradeStep {
    int toVersion;
    std::function<bool(Database&)> apply;
};

// The steps in order. Version 0 is a database without the version table (a new, empty file or
// database). A later version appends its step here and raises Database::SchemaVersion.
const QList<UpgradeStep>& upgradeSteps();

// The CREATE statements of schema version 1 for a dialect (tables, then indexes). Tables and
// indexes that exist already are kept.
QStringList createStatementsV1(SqlDialect dialect);

// Adds the seed rows that are missing: the US accent, levels, nationalities, the speakers
// "Torvin" and "Lessa", and the US accent's phonemes and vowel-chart positions.
bool addSeedRows(Database& db);

// The score tables' natural keys, which saving a score relies on (an insert-or-update on the
// key). A PostgreSQL table made elsewhere without its UNIQUE constraint gets a unique index on
// the key; when rows already repeat a key the index cannot be made and the result is false with
// *error saying which table to mend. Runs at every connection; SQLite files are made here only.
bool ensureScoreKeys(Database& db, QString* error);

}  // namespace DatabaseSchema

}  // namespace varnolt
