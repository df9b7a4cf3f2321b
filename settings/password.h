#pragma once

#include <QString>

namespace vedolan::password {

// The start-up password is kept only as a libsodium hash (crypto_pwhash_str) of the password
// upper-cased in the user's locale, as the machine-wide value "Login". Nothing keeps the
// password itself.

// The longest password the password window accepts.
inline constexpr int kMaxLength = 10;

// The stored hash of "Login": the machine-wide file's when it holds one (a user's own file can
// neither replace nor remove it), otherwise the user's; empty when no password is set. A value
// found in the clear is replaced by its hash in its file (when the file can be written) and is
// given as its hash either way.
QString stored();

// The hash of the password as it is stored; empty with an error when the hash cannot be made.
QString hash(const QString &password, QString *error = nullptr);

// Whether a typed password matches the stored value, ignoring case, by its hash. A value that is
// not a hash (written by hand by an administrator) is hashed first, so that nobody is locked out;
// the program itself never writes one.
bool matches(const QString &typed, const QString &storedValue);
// Whether the stored value is a hash this program made.
bool isHash(const QString &storedValue);

// Sets the password (an empty one removes it) in the system file when it can be written,
// otherwise in the user's file. False with a message naming the file when it cannot be written
// or when a password set in the system file stays in force (nothing is written then).
bool store(const QString &password, QString *message);

} // namespace vedolan::password
