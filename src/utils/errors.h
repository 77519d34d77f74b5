#pragma once

#include <stdexcept>
#include <string>

// A failure that a core service hands to its caller, with the text the user may be shown.
class VantorelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Start-up cannot go on (no APPDATA, configuration folder not creatable, no usable key at load).
class StartupError : public VantorelError {
public:
    using VantorelError::VantorelError;
};

// The game executable is missing from a folder.
class GameNotFoundError : public VantorelError {
public:
    using VantorelError::VantorelError;
};

// Encryption could not produce a token that can be decrypted again.
class EncryptionError : public VantorelError {
public:
    using VantorelError::VantorelError;
};
