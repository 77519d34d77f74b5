#pragma once

#include "build_config.h"
#include "utils/samp_query_protocol.h"
#include "utils/server_status.h"

#include <QMetaType>
#include <QObject>
#include <QRunnable>
#include <QString>
#include <QVariant>

Q_DECLARE_METATYPE(ServerStatus)

// One SA-MP information query over UDP: (players, maxplayers), or nothing on any failure.
// The port may be a number or the text of one. Blocks for the name look-up and up to `timeout`
// seconds for the reply; never call it on the window thread. Prints nothing.
ServerStatus query_samp_players(const QString& host = QStringLiteral(VANTOREL_SERVER_HOST),
                                const QVariant& port = VANTOREL_SERVER_PORT, double timeout = 2.0);

// Carries a worker's result back to the thread that made the worker (the window thread).
class ServerQuerySignals : public QObject {
    Q_OBJECT
public:
    ServerQuerySignals();

Q_SIGNALS:
    void result(const ServerStatus& status);
};

// Pool task running one query and emitting exactly one result, also when the query failed.
// The pool deletes the task after `run`. A queued result is posted to the receiver, so it still
// arrives once the task is gone; the task's destructor hands its signal object to deleteLater, which
// frees it on the thread it belongs to (never while a slot of it runs there).
class ServerQueryWorker : public QRunnable {
public:
    ServerQueryWorker(const QString& host, int port, double timeout = 2.0);
    ~ServerQueryWorker() override;
    ServerQueryWorker(const ServerQueryWorker&) = delete;
    ServerQueryWorker& operator=(const ServerQueryWorker&) = delete;

    void run() override;

    QString host;
    int port;
    double timeout;
    ServerQuerySignals* signals;
};
