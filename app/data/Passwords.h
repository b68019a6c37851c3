// Stored passwords: a salted PBKDF2-HMAC-SHA256 hash in a tagged text,
// "pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>", compared in constant time.
// Older databases hold plain passwords; such a value is still accepted, and the caller replaces
// it with a hash on the first successful log-on.
#pragma once

#include <QString>

namespace varnolt {

namespace Passwords {

// The iteration count new hashes get.
constexpr int kIterations = 600000;

// A new tagged hash of the password with a fresh random salt; empty when no random salt could
// be had (the caller must then not store anything).
QString hash(const QString& password);

// Whether the stored text is in the tagged form (well-formed or not).
bool isTagged(const QString& stored);

enum class Verdict {
    Refused,
    Accepted,
    // Accepted, but the stored value is a plain legacy text or a weaker hash and should be
    // replaced by Hash(password).
    AcceptedNeedsRehash,
};

// Compares a typed password with a stored value in constant time (for a given stored form). A
// malformed tagged value refuses every password; an empty stored or typed value never matches.
Verdict verify(const QString& stored, const QString& typed);

// For tests only: the iteration count new hashes get (0 restores kIterations). Hashes made
// with fewer iterations than kIterations are still verified as they are tagged.
void setIterationsForTesting(int iterations);

}  // namespace Passwords

}  // namespace varnolt
