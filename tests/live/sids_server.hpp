#pragma once

// A telemetry server for the tests, on 127.0.0.1: takes SIDS forms as
// SatNOGS DB checks them and answers as its script says.

#include <QElapsedTimer>
#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vornel::testing {

// One answer of the script.
struct ServerAnswer {
  int status = 201;
  QByteArray body = "{}";
  QByteArray extraHeaders;  // "Retry-After: 3\r\n"
  bool reset = false;       // drop the connection instead of answering
  bool silent = false;      // never answer
  bool held = false;        // answer once the test calls ReleaseHeld

  static ServerAnswer Status(int status, QByteArray body = "{}", QByteArray extraHeaders = {}) {
    ServerAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.extraHeaders = std::move(extraHeaders);
    return answer;
  }
  static ServerAnswer Reset() {
    ServerAnswer answer;
    answer.reset = true;
    return answer;
  }
  static ServerAnswer Silent() {
    ServerAnswer answer;
    answer.silent = true;
    return answer;
  }
  static ServerAnswer Held(int status = 201) {
    ServerAnswer answer = Status(status);
    answer.held = true;
    return answer;
  }
};

// A form the server took, with what it found wrong.
struct ReceivedForm {
  std::map<QString, QString> fields;
  QByteArray contentType;
  QString problem;  // empty when SatNOGS DB would take it
  qint64 atMillis = 0;
  int answered = 0;  // the status answered; 0 for none
};

class SidsServer {
 public:
  // `tls`: an HTTPS server with this certificate and key (PEM files).
  explicit SidsServer(quint16 port = 0, const QString& certificate = {}, const QString& key = {});

  [[nodiscard]] quint16 port() const { return server_->serverPort(); }
  [[nodiscard]] bool listening() const { return server_->isListening(); }
  [[nodiscard]] QString url() const;
  void Script(std::deque<ServerAnswer> answers) { script_ = std::move(answers); }

  [[nodiscard]] const std::vector<ReceivedForm>& forms() const { return forms_; }
  // The frames of the forms answered 2xx, in order.
  [[nodiscard]] const std::vector<QString>& accepted() const { return accepted_; }
  [[nodiscard]] int connections() const { return connections_; }
  // Sends the answers held back so far.
  void ReleaseHeld();

 private:
  void Serve(QTcpSocket* client);
  void Answer(QTcpSocket* client, const QByteArray& head, const QByteArray& body);

  std::unique_ptr<QTcpServer> server_;
  bool tls_ = false;
  std::deque<ServerAnswer> script_;
  std::vector<ReceivedForm> forms_;
  std::vector<QString> accepted_;
  std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> held_;
  int connections_ = 0;
  QElapsedTimer clock_;
};

}  // namespace vornel::testing
