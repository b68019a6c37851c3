/*
 * Hashes passwords with PBKDF2-HMAC-SHA256 over a 16-byte random salt into a '$'-separated tagged
 * text, and checks a typed password against either that form or a plain legacy text. verify parses
 * the tagged text, derives the hash again with the stored salt and iteration count, and compares
 * the 32 bytes with CRYPTO_memcmp. A match asks for a rehash when the stored count is below the
 * count new hashes get. The test override is an atomic, so hash and verify can read it from any
 * thread.
 */
#include "data/Passwords.h"

#include <QByteArray>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <atomic>

namespace varnolt {

namespace Passwords {

namespace {

const QString kTag = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// A stored count above this is taken as damage, not as a reason to spend minutes hashing.
constexpr qint64 kMaxIterations = 50000000;

// 0 means no override, and iterationsForNewHashes then returns kIterations.
std::atomic<int> testIterations{0};

int iterationsForNewHashes() {
    const int t = testIterations.load();
    return t > 0 ? t : kIterations;
}

// out must hold kHashBytes (32) bytes; OpenSSL returns 1 on success, and any other result is
// reported as false.
bool derive(const QByteArray& password, const QByteArray& salt, int iterations,
            unsigned char* out) {
    return PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                             reinterpret_cast<const unsigned char*>(salt.constData()),
                             int(salt.size()), iterations, EVP_sha256(), kHashBytes, out) == 1;
}

QByteArray sha256(const QByteArray& data) {
    QByteArray out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()),
           reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

struct Parsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

// "pbkdf2-sha256$600000$<salt>$<hash>" splits into four parts; an extra '$' or a missing field
// fails the count test. The count is read as 64-bit, so a huge number fails the range check
// instead of wrapping. A salt of any non-empty length passes, but the hash must decode to exactly
// 32 bytes, and a bad base64 character makes the decode result false.
bool parse(const QString& stored, Parsed* p) {
    const QStringList parts = stored.split('$');
    if (parts.size() != 4 || parts[0] != kTag) return false;
    bool ok = false;
    const qint64 iterations = parts[1].toLongLong(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations) return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || (*salt).isEmpty() || (*hash).size() != kHashBytes) return false;
    p->iterations = int(iterations);
    p->salt = *salt;
    p->hash = *hash;
    return true;
}

}  // namespace

QString hash(const QString& password) {
    QByteArray salt(kSaltBytes, '\0');
    // Without a random salt there is no hash; the empty result tells the caller to store nothing.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) return {};
    const int iterations = iterationsForNewHashes();
    unsigned char hash[kHashBytes];
    if (!derive(password.toUtf8(), salt, iterations, hash)) return {};
    const QByteArray h(reinterpret_cast<const char*>(hash), kHashBytes);
    // Wipes the stack buffer; h keeps its own copy of the bytes for encoding.
    OPENSSL_cleanse(hash, sizeof hash);
    return kTag + '$' + QString::number(iterations) + '$' + QString::fromLatin1(salt.toBase64()) +
           '$' + QString::fromLatin1(h.toBase64());
}

bool isTagged(const QString& stored) {
    return stored.startsWith(kTag + '$');
}

Verdict verify(const QString& stored, const QString& typed) {
    // Nobody has an empty password; refusing it outright keeps an empty stored value or a hash
    // of an empty text from ever opening an account.
    if (stored.isEmpty() || typed.isEmpty()) return Verdict::Refused;
    if (isTagged(stored)) {
        Parsed p;
        if (!parse(stored, &p)) return Verdict::Refused;
        unsigned char hash[kHashBytes];
        if (!derive(typed.toUtf8(), p.salt, p.iterations, hash)) return Verdict::Refused;
        const bool same = CRYPTO_memcmp(hash, p.hash.constData(), kHashBytes) == 0;
        OPENSSL_cleanse(hash, sizeof hash);
        if (!same) return Verdict::Refused;
        // A hash tagged with 100000 iterations still verifies against kIterations 600000, but
        // gives AcceptedNeedsRehash so the caller stores a stronger one.
        return p.iterations < iterationsForNewHashes() ? Verdict::AcceptedNeedsRehash
                                                       : Verdict::Accepted;
    }
    // A plain legacy value: compare digests, so the time taken does not depend on where the
    // texts first differ or on their lengths.
    const QByteArray a = sha256(stored.toUtf8());
    const QByteArray b = sha256(typed.toUtf8());
    if (CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) != 0)
        return Verdict::Refused;
    // A legacy match is flagged for rehash whatever the iteration setting.
    return Verdict::AcceptedNeedsRehash;
}

void setIterationsForTesting(int iterations) {
    // Zero or a negative value is stored as 0, which restores kIterations.
    testIterations.store(iterations > 0 ? iterations : 0);
}

}  // namespace Passwords

}  // namespace varnolt
