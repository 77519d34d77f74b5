#pragma once

#include <QString>

#include <cstdio>

// Writes one line (UTF-8, newline added) to standard output and flushes it, so that lines keep
// their order with anything a child process or a test harness prints.
inline void console_line(const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
