#include "utils/key_store.h"

#include "utils/errors.h"

QString FernetCipher::encrypt(const QString&) const { throw EncryptionError("not implemented"); }
std::optional<QString> FernetCipher::decrypt(const QString&) const { return std::nullopt; }

FernetCipher get_or_create_fernet_key() { throw EncryptionError("not implemented"); }

QString encrypt_password(const QString& password) { return get_or_create_fernet_key().encrypt(password); }

std::optional<QString> decrypt_password(const Json&) { return std::nullopt; }
