// The client's command line: an argument vector joined by the Microsoft C run-time convention
// must split back into the same vector when the started program parses it.
#include "platform/command_line.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include <string>
#include <vector>

namespace {

// How the Microsoft C run-time splits a command line into arguments (after the program name):
// blanks (space, tab) outside quotes separate arguments; 2n backslashes before a quote give n
// backslashes and the quote opens or closes a quoted part; 2n+1 backslashes before a quote give n
// backslashes and a literal quote; backslashes not before a quote are literal; inside a quoted
// part a doubled quote gives a literal quote.
std::vector<std::wstring> parse_like_the_c_runtime(const std::wstring& line) {
    std::vector<std::wstring> arguments;
    std::size_t i = 0;
    const auto blank = [&](std::size_t at) { return at < line.size() && (line[at] == L' ' || line[at] == L'\t'); };
    for (;;) {
        while (blank(i))
            ++i;
        if (i >= line.size())
            break;
        std::wstring argument;
        bool quoted = false;
        while (i < line.size() && (quoted || !blank(i))) {
            if (line[i] == L'\\') {
                std::size_t backslashes = 0;
                while (i < line.size() && line[i] == L'\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < line.size() && line[i] == L'"') {
                    argument.append(backslashes / 2, L'\\');
                    if (backslashes % 2 == 1) {
                        argument += L'"';
                        ++i;
                    }
                } else {
                    argument.append(backslashes, L'\\');
                }
            } else if (line[i] == L'"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                    argument += L'"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += line[i++];
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

std::vector<std::wstring> to_wide(const QStringList& list) {
    std::vector<std::wstring> result;
    for (const QString& item : list)
        result.push_back(item.toStdWString());
    return result;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void joins_and_splits_back_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QStringList{"a", "b"} << "a b";
        QTest::newRow("nothing") << QStringList{} << "";
        QTest::newRow("client") << QStringList{"C:\\Games\\GTA San Andreas\\samp.exe", "play.vantorel.ro:7777",
                                               "-nDravik"}
                                << "\"C:\\Games\\GTA San Andreas\\samp.exe\" play.vantorel.ro:7777 -nDravik";
        QTest::newRow("nickname with a space") << QStringList{"samp.exe", "-nAna Maria"} << "samp.exe \"-nAna Maria\"";
        QTest::newRow("tab") << QStringList{"a\tb"} << "\"a\tb\"";
        QTest::newRow("empty") << QStringList{"x", "", "y"} << "x \"\" y";
        QTest::newRow("quote") << QStringList{"a\"b"} << "a\\\"b";
        QTest::newRow("quote in a quoted argument") << QStringList{"say \"hi\""} << "\"say \\\"hi\\\"\"";
        QTest::newRow("backslash before a quote") << QStringList{"a\\\"b"} << "a\\\\\\\"b";
        QTest::newRow("two backslashes before a quote") << QStringList{"a\\\\\"b"} << "a\\\\\\\\\\\"b";
        QTest::newRow("backslashes elsewhere") << QStringList{"C:\\a\\\\b"} << "C:\\a\\\\b";
        QTest::newRow("trailing backslash, unquoted") << QStringList{"C:\\dir\\"} << "C:\\dir\\";
        QTest::newRow("trailing backslash, quoted") << QStringList{"C:\\my dir\\"} << "\"C:\\my dir\\\\\"";
        QTest::newRow("two trailing backslashes, quoted") << QStringList{"a b\\\\"} << "\"a b\\\\\\\\\"";
        QTest::newRow("only a quote") << QStringList{"\""} << "\\\"";
        QTest::newRow("only blanks") << QStringList{"  "} << "\"  \"";
        QTest::newRow("non-ASCII") << QStringList{"-nȘtefan Ăla"} << "\"-nȘtefan Ăla\"";
    }
    void joins_and_splits_back() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, line);
        const std::wstring built = platform::build_command_line(to_wide(arguments));
        QCOMPARE(QString::fromStdWString(built), line);
        QCOMPARE(parse_like_the_c_runtime(built), to_wide(arguments));
    }

    // Every short mix of the characters that matter splits back into itself.
    void every_short_mix_round_trips() {
        const std::wstring alphabet = L"a \t\"\\";
        std::vector<std::wstring> words{L""};
        for (int length = 1; length <= 5; ++length) {
            std::vector<std::wstring> longer;
            for (const auto& word : words)
                if (int(word.size()) == length - 1)
                    for (wchar_t c : alphabet)
                        longer.push_back(word + c);
            words.insert(words.end(), longer.begin(), longer.end());
        }
        for (const auto& word : words) {
            const std::vector<std::wstring> arguments{L"prog", word, L"x\\"};
            const auto parsed = parse_like_the_c_runtime(platform::build_command_line(arguments));
            if (parsed != arguments)
                QFAIL(qPrintable(QStringLiteral("does not round-trip: [%1]").arg(QString::fromStdWString(word))));
        }
    }
};

QTEST_MAIN(TestCommandLine)
#include "test_command_line.moc"
