#include "utils/key_store.h"

#include "platform/credentials.h"
#include "platform/files.h"
#include "platform/platform_error.h"
#include "utils/errors.h"
#include "utils/fernet.h"
#include "utils/startup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstring>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr const char* KEYRING_USER = "fernet_key";

// Strict UTF-8 to UTF-16: overlong forms, surrogates, code points above U+10FFFF and truncated
// sequences are rejected. A leading byte order mark is kept as a character.
std::optional<QString> decode_utf8(const std::string& bytes) {
    QString text;
    text.reserve(qsizetype(bytes.size()));
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = (unsigned char)bytes[i];
        if (lead < 0x80) {
            text.append(QChar(lead));
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if ((lead & 0xe0) == 0xc0) {
            length = 2, code = lead & 0x1f, minimum = 0x80;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3, code = lead & 0x0f, minimum = 0x800;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        if (i + std::size_t(length) > bytes.size())
            return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = (unsigned char)bytes[i + std::size_t(k)];
            if ((next & 0xc0) != 0x80)
                return std::nullopt;
            code = code << 6 | (next & 0x3f);
        }
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return std::nullopt;
        if (code >= 0x10000) {
            text.append(QChar::highSurrogate(code));
            text.append(QChar::lowSurrogate(code));
        } else {
            text.append(QChar(char16_t(code)));
        }
        i += std::size_t(length);
    }
    return text;
}

// UTF-8 bytes of a text; an unpaired surrogate has no UTF-8 form and fails the encryption
// rather than being replaced, which would change the password.
std::string encode_utf8(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            throw EncryptionError("The password holds an unpaired UTF-16 surrogate and cannot be encrypted.");
    }
    return text.toStdString();
}

// A key is 44 bytes; a few more allow for a line end or spaces that a hand-written key file may
// hold. Anything longer is read no further and is no key.
constexpr qint64 KEY_FILE_READ_LIMIT = 4096;

// The system's path bytes of a file name, as the platform layer takes them.
std::string native_path(const QString& path) {
#ifdef _WIN32
    return QDir::toNativeSeparators(path).toStdString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

// The key file's content, at most KEY_FILE_READ_LIMIT + 1 bytes of it. Only a regular file is
// read: a link to a device such as /dev/zero would never end, and opening a FIFO would wait for a
// writer.
QByteArray read_key_bytes(const QString& path) {
#ifdef _WIN32
    if (!QFileInfo(path).isFile())
        throw EncryptionError("The key file cannot be read: it is not a regular file.");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EncryptionError("The key file cannot be opened: " + file.errorString().toStdString());
    const QByteArray content = file.read(KEY_FILE_READ_LIMIT + 1);
    if (file.error() != QFileDevice::NoError)
        throw EncryptionError("The key file cannot be read: " + file.errorString().toStdString());
    return content;
#else
    // Non-blocking open: a FIFO opens at once, and the type check below then refuses it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw EncryptionError(std::string("The key file cannot be opened: ") + std::strerror(errno));
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throw EncryptionError(std::string("The key file cannot be read: ") + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw EncryptionError("The key file cannot be read: it is not a regular file.");
    QByteArray content(KEY_FILE_READ_LIMIT + 1, Qt::Uninitialized);
    qsizetype size = 0;
    while (size < content.size()) {
        const ssize_t got = ::read(fd, content.data() + size, std::size_t(content.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EncryptionError(std::string("The key file cannot be read: ") + std::strerror(errno));
        if (got == 0)
            break;
        size += got;
    }
    content.truncate(size);
    return content;
#endif
}

std::string read_key_file(const QString& path) {
    const QByteArray content = read_key_bytes(path);
    const std::optional<std::string> raw =
        content.size() > KEY_FILE_READ_LIMIT ? std::nullopt : fernet::decode_key(content.toStdString());
    if (!raw)
        throw EncryptionError("The key file does not hold a valid Fernet key.");
    return *raw;
}

// Makes the key file with a new key. The key is written whole under a name of its own in the same
// folder and only then given the key file's name, so a run that ends halfway (a kill, a full disk)
// leaves no short key file behind that would block every later start; such a leftover has a name
// nobody looks at. The key file's name is never taken over: when another instance made the key
// file in the meantime, its key is the one used.
std::string create_key_file(const QString& path) {
    const std::string key_text = fernet::generate_key();
    const std::optional<std::string> raw = fernet::decode_key(key_text);
    if (!raw)
        throw EncryptionError("A new key could not be made.");

    const quint64 tag = QRandomGenerator::system()->generate64();
    QFile file(path + QStringLiteral(".new-%1").arg(tag, 16, 16, QLatin1Char('0')));
    // NewOnly creates the file exclusively (never over an existing file or a link), and the
    // permissions are applied at creation: readable and writable by the user only.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw EncryptionError("The key file cannot be created: " + file.errorString().toStdString());
    const bool written =
        file.write(key_text.data(), qint64(key_text.size())) == qint64(key_text.size()) && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        // Only the file made just now goes.
        const std::string reason = file.errorString().toStdString();
        file.remove();
        throw EncryptionError("The key file cannot be written: " + reason);
    }
    bool published = false;
    try {
        // The key reaches the disk before it gets its name, and before any token made with it is saved.
        published = platform::publish_new_file(native_path(file.fileName()), native_path(path));
    } catch (const platform::PlatformError& error) {
        file.remove();
        throw EncryptionError(std::string("The key file cannot be written: ") + error.what());
    }
    if (!published) {
        file.remove();
        return read_key_file(path);
    }
    return *raw;
}

// The whole look-up: credential store first, then the key file, created when missing. Throws
// when no lasting key is available, or when the credential store gave no answer.
std::string look_up_raw_key() {
    // Only a store that answered, or no store at all, lets the key file serve: a store that gave
    // no answer may hold the key that earlier tokens were made with, and a key file made or used
    // now would split the tokens between two keys.
    std::optional<std::string> secret;
    try {
        secret = platform::read_credential(KEYRING_SERVICE.toStdString(), KEYRING_USER);
    } catch (const platform::PlatformError& error) {
        throw EncryptionError(std::string("The key in the credential store cannot be read: ") + error.what());
    }
    if (secret && !secret->empty()) {
        const std::optional<std::string> raw = fernet::decode_key(*secret);
        if (!raw)
            throw EncryptionError("The key in the credential store is not a valid Fernet key.");
        return *raw;
    }
    if (FERNET_KEY_FILE.isEmpty())
        throw EncryptionError("The key file's location is not known.");
    if (QFileInfo::exists(FERNET_KEY_FILE))
        return read_key_file(FERNET_KEY_FILE);
    return create_key_file(FERNET_KEY_FILE);
}

} // namespace

QString FernetCipher::encrypt(const QString& plaintext) const {
    return QString::fromStdString(fernet::encrypt(raw_key_, encode_utf8(plaintext)));
}

std::optional<QString> FernetCipher::decrypt(const QString& token) const {
    const std::optional<std::string> plaintext = fernet::decrypt(raw_key_, token.toStdString());
    if (!plaintext)
        return std::nullopt;
    return decode_utf8(*plaintext);
}

FernetCipher get_or_create_fernet_key() {
    return FernetCipher(look_up_raw_key());
}

QString encrypt_password(const QString& password) {
    return get_or_create_fernet_key().encrypt(password);
}

std::optional<QString> decrypt_password(const Json& token) {
    try {
        const FernetCipher cipher = get_or_create_fernet_key();
        if (!token.is_string())
            return std::nullopt;
        return cipher.decrypt(QString::fromStdString(token.get<std::string>()));
    } catch (...) {
        return std::nullopt;
    }
}
