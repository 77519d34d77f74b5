#include "utils/server_query.h"

ServerStatus query_samp_players(const QString&, const QVariant&, double) { return std::nullopt; }

ServerQueryWorker::ServerQueryWorker(const QString& host, int port, double timeout)
    : host(host), port(port), timeout(timeout), signals(new ServerQuerySignals) {}

void ServerQueryWorker::run() {
    Q_EMIT signals->result(query_samp_players(host, port, timeout));
    signals->deleteLater();
}
