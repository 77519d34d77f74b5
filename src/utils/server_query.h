#pragma once

#include "build_config.h"
#include "ui_main.h"

#include <QObject>
#include <QRunnable>
#include <QString>
#include <QVariant>

// One SA-MP information query over UDP: (players, maxplayers), or nothing on any failure.
// The port may be a number or the text of one. Blocks; never call it on the window thread.
ServerStatus query_samp_players(const QString& host = QStringLiteral(VANTOREL_SERVER_HOST),
                                const QVariant& port = VANTOREL_SERVER_PORT, double timeout = 2.0);

class ServerQuerySignals : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void result(const ServerStatus& status);
};

// Pool task running one query and emitting exactly one result.
class ServerQueryWorker : public QRunnable {
public:
    ServerQueryWorker(const QString& host, int port, double timeout = 2.0);
    void run() override;

    QString host;
    int port;
    double timeout;
    ServerQuerySignals* signals;
};
