#pragma once

#include "utils/json_text.h"

#include <QString>

#include <optional>
#include <string>

// A Fernet cipher holding the key found by the key look-up.
class FernetCipher {
public:
    explicit FernetCipher(std::string raw_key) : raw_key_(std::move(raw_key)) {}
    QString encrypt(const QString& plaintext) const;
    std::optional<QString> decrypt(const QString& token) const;

private:
    std::string raw_key_;
};

// Runs the whole key look-up (credential store, then the key file, created when missing). The key
// file serves only when the credential store answered that it holds no entry, or there is none.
// Throws EncryptionError when no lasting key is available or the credential store gave no answer.
FernetCipher get_or_create_fernet_key();

// Token text for a password; throws EncryptionError when the look-up gives no key.
QString encrypt_password(const QString& password);

// The password, or nothing on any failure (also for a stored value that is not text).
std::optional<QString> decrypt_password(const Json& token);
