// The password of the progress database's connection lives in a file only the user can read,
// never in the configuration file. These routines take it out of a connection string, put it
// back for connecting, and read the older protected form "ENCR_" + two-digit method + data so
// that such a configuration can be migrated once.
#pragma once

#include <QString>

namespace varnolt {

namespace ConnectionSecret {

// The key of the older protection when the configuration names none.
inline constexpr int kDefaultProtectKey = 0x5A;

enum class RestoreResult {
    NotProtected,  // the text holds no "ENCR_": it is the plain form
    Restored,      // method 01 decoded into the plain form
    LeftAsIs,      // a method of 0 or less, an unknown method, or data that is not hexadecimal
};

// Restores a stored "ENCR_" value. Method 01 is an exclusive-or of every byte with one key byte,
// each result written as two upper-case hexadecimal digits.
RestoreResult restore(const QString& stored, int key, QString* plain);
// The method-01 form of a plain text; kept for tests and for reading old files.
QString protectMethod01(const QString& plain, int key);

// Removes the password from a connection string: a libpq keyword string ("host=h
// password='x'"), a PostgreSQL URI ("postgresql://user:x@host/db") or an older ";"-separated
// string ("Password=x;User ID=u"). False when there was none; the text is then unchanged.
bool takePassword(const QString& connection, QString* withoutPassword, QString* password);
// The connection string with the password added in the string's own style.
QString addPassword(const QString& connection, const QString& password);

// The secret file holds the password alone, as UTF-8. It is written atomically, readable and
// writable by the user only; reading tightens a file that others could read.
bool writeSecretFile(const QString& fileName, const QString& password);
bool readSecretFile(const QString& fileName, QString* password);

}  // namespace ConnectionSecret

}  // namespace varnolt
