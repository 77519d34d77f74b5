#include "test_support.h"

#include "utils/startup.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QTest>
#include <QTimerEvent>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

TestEnvironment::TestEnvironment() {
    Q_ASSERT(dir_.isValid());
    QDir(dir_.path()).mkpath(QStringLiteral("config"));
    QDir(dir_.path()).mkpath(QStringLiteral("home"));
    QDir(dir_.path()).mkpath(QStringLiteral("appdata"));
    qputenv("XDG_CONFIG_HOME", config_home().toUtf8());
    qputenv("HOME", (dir_.path() + "/home").toUtf8());
    qputenv("APPDATA", (dir_.path() + "/appdata").toUtf8());
    // QSettings computes its default folders once per process: point them at this test's folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_home());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_home());
    init_core_services();
}

TestEnvironment::~TestEnvironment() = default;

QString TestEnvironment::config_home() const {
    return dir_.path() + QStringLiteral("/config");
}

QString TestEnvironment::settings_file() const {
    return config_home() + QStringLiteral("/SampVantorel/UserData.conf");
}

QString TestEnvironment::key_file() const {
    return FERNET_KEY_FILE;
}

QString TestEnvironment::make_folder(const QString& name, const QStringList& files) const {
    const QString path = dir_.path() + '/' + name;
    QDir().mkpath(path);
    for (const QString& file : files) {
        QFile f(path + '/' + file);
        f.open(QIODevice::WriteOnly);
    }
    return path;
}

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

Json account_record(const QString& nickname, const QString& folder, const Json& delay, const QString& password) {
    Json record = Json::object();
    record["nickname"] = to_json(nickname);
    record["password"] = to_json(password);
    record["folder"] = to_json(folder);
    record["delay"] = delay;
    record["last_connected"] = "-";
    return record;
}

Json stored_accounts(const TestEnvironment& env) {
    QSettings store(env.settings_file(), QSettings::IniFormat);
    return Json::parse(store.value(QStringLiteral("accounts_json"), QStringLiteral("[]")).toString().toStdString());
}

namespace {

// Sees every timer event of the application before it is delivered; a single-shot timer's
// interval is still registered at that moment.
class SingleShotTagger : public QObject {
public:
    int current = -1;
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Timer && qstrcmp(target->metaObject()->className(), "QSingleShotTimer") == 0) {
            const int id = static_cast<QTimerEvent*>(event)->timerId();
            for (const QAbstractEventDispatcher::TimerInfo& timer :
                 QAbstractEventDispatcher::instance()->registeredTimers(target))
                if (timer.timerId == id)
                    current = timer.interval;
        }
        return false;
    }
};

SingleShotTagger* tagger = nullptr;

void install_single_shot_tagger() {
    tagger = new SingleShotTagger;
    tagger->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(tagger);
}
Q_COREAPP_STARTUP_FUNCTION(install_single_shot_tagger)

} // namespace

int firing_single_shot_interval() {
    return tagger ? tagger->current : -1;
}

QList<int> pending_single_shot_intervals() {
    QList<int> intervals;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (QObject* child : dispatcher->children()) {
        if (qstrcmp(child->metaObject()->className(), "QSingleShotTimer") != 0)
            continue;
        for (const QAbstractEventDispatcher::TimerInfo& timer : dispatcher->registeredTimers(child))
            intervals.append(timer.interval);
    }
    return intervals;
}

QList<int> single_shots_added_since(const QList<int>& before) {
    QList<int> added = pending_single_shot_intervals();
    for (int interval : before)
        added.removeOne(interval);
    return added;
}

QStringList console_lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

StdoutCapture::StdoutCapture() {
    std::fflush(stdout);
    path_ = dir_.path() + QStringLiteral("/stdout.txt");
    saved_fd_ = dup(STDOUT_FILENO);
    const int fd = open(path_.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

StdoutCapture::~StdoutCapture() {
    std::fflush(stdout);
    dup2(saved_fd_, STDOUT_FILENO);
    close(saved_fd_);
    // Show what was captured in the test log, so failures stay readable.
    const QString captured = text();
    std::fwrite(captured.toUtf8().constData(), 1, std::size_t(captured.toUtf8().size()), stdout);
}

QString StdoutCapture::text() {
    std::fflush(stdout);
    QFile file(path_);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}
