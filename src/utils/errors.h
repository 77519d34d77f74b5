#pragma once

#include "utils/console.h"

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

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

// ---------------------------------------------------------------------------------------------
// Entries from the event loop
// ---------------------------------------------------------------------------------------------
//
// A failure that leaves a slot, a timer callback or an event handler ends the program. Every such
// entry runs its work through run_guarded (or connects a guarded(...) callable), which writes
// "[ERROR] <name>: <reason>" (just "[ERROR] <reason>" without a name) and then runs the entry's
// failure action, if it has one.

namespace error_detail {

inline void report_failure(const char* name, const QString& reason) {
    if (name == nullptr || *name == '\0')
        console_line(QStringLiteral("[ERROR] ") + reason);
    else
        console_line(QStringLiteral("[ERROR] ") + QString::fromUtf8(name) + QStringLiteral(": ") + reason);
}

// Runs work; a failure is reported and makes the result false.
template <typename Work> bool run_reporting(const char* name, Work& work) {
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        report_failure(name, QString::fromUtf8(error.what()));
    } catch (...) {
        report_failure(name, QStringLiteral("unknown failure"));
    }
    return false;
}

} // namespace error_detail

// Runs work; on a failure reports it and runs on_failure (whose own failure is reported too).
// Returns whether work ran to its end.
template <typename Work, typename OnFailure> bool run_guarded(const char* name, Work&& work, OnFailure&& on_failure) {
    if (error_detail::run_reporting(name, work))
        return true;
    error_detail::run_reporting(name, on_failure);
    return false;
}

template <typename Work> bool run_guarded(const char* name, Work&& work) {
    return error_detail::run_reporting(name, work);
}

// A callable for connect() and timers that runs work under run_guarded.
template <typename Work> auto guarded(const char* name, Work work) {
    return [name, work = std::move(work)] { run_guarded(name, work); };
}
