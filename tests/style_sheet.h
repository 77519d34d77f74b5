#pragma once

// Style sheets as the tests compare them: rule by rule, declaration by declaration, whole.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

// A style sheet as its rules, each a selector with its declarations in order; blanks between the
// parts of the sheet carry no meaning and are dropped.
using Declarations = QList<QPair<QString, QString>>;
using Rules = QList<QPair<QString, Declarations>>;

inline Rules parse_sheet(const QString& sheet) {
    Rules rules;
    for (const QString& block : sheet.split('}', Qt::SkipEmptyParts)) {
        if (block.trimmed().isEmpty())
            continue;
        const qsizetype open = block.indexOf('{');
        if (open < 0) {
            rules.append({QStringLiteral("<malformed>") + block, {}});
            continue;
        }
        Declarations declarations;
        for (const QString& part : block.mid(open + 1).split(';', Qt::SkipEmptyParts)) {
            if (part.trimmed().isEmpty())
                continue;
            const qsizetype colon = part.indexOf(':');
            declarations.append({part.left(colon).trimmed(), part.mid(colon + 1).simplified()});
        }
        rules.append({block.left(open).simplified(), declarations});
    }
    return rules;
}

// The rules a sheet should have, written as "selector" followed by "property: value" lines.
inline Rules expected(std::initializer_list<std::pair<QString, QStringList>> rules) {
    Rules result;
    for (const auto& [selector, lines] : rules) {
        Declarations declarations;
        for (const QString& line : lines) {
            const qsizetype colon = line.indexOf(':');
            declarations.append({line.left(colon), line.mid(colon + 2)});
        }
        result.append({selector, declarations});
    }
    return result;
}

// A sheet in one canonical form, blanks and the order of nothing else dropped: "selector { a: b; c:
// d }" rule after rule, or "a: b; c: d" for a sheet of bare declarations.
inline QString canonical_sheet(const QString& sheet) {
    const bool bare = !sheet.contains(QLatin1Char('{'));
    QStringList rules;
    for (const auto& [selector, declarations] :
         parse_sheet(bare ? QStringLiteral("x {") + sheet + QStringLiteral("}") : sheet)) {
        QStringList lines;
        for (const auto& [property, value] : declarations)
            lines << property + QStringLiteral(": ") + value;
        rules << (bare ? lines.join(QStringLiteral("; "))
                       : selector + QStringLiteral(" { ") + lines.join(QStringLiteral("; ")) + QStringLiteral(" }"));
    }
    return rules.join(QLatin1Char(' '));
}
