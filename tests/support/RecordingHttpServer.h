// A loopback HTTP server that records every request (method, path, headers, body) and answers
// each from a queue of replies (the last one repeats); a reply may be held back so a client's
// time-out shows. It runs on the test's thread, served while any event loop runs.
//
//   kivo::test::RecordingHttpServer http;
//   http.replies = {{200, "OK: queued"}, {500, "busy"}};
//   settings.Url = http.url("/send");
//   ... http.requests[0].body ...
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace kivo::test {

class RecordingHttpServer : public QObject {
public:
  struct Reply {
    int status = 200;
    QByteArray body;
    bool hold = false;  // never answer
  };
  struct Request {
    QByteArray method;
    QByteArray path;
    QHash<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray body;
  };

  RecordingHttpServer() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = server.nextPendingConnection())
        serve(socket);
    });
  }

  QString url(const QString &path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
  }

  QList<Reply> replies{Reply{}};
  QList<Request> requests;
  // Called with each request once it is complete, before it is answered.
  std::function<void(const Request &)> onRequest;

private:
  void serve(QTcpSocket *socket) {
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
      QByteArray &buffer = pending[socket];
      buffer += socket->readAll();
      const qsizetype end = buffer.indexOf("\r\n\r\n");
      if (end < 0)
        return;
      Request r;
      const QList<QByteArray> lines = buffer.left(end).split('\n');
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      r.method = first.value(0);
      r.path = first.value(1);
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
          r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
      }
      const int length = r.headers.value("content-length").toInt();
      if (buffer.size() < end + 4 + length)
        return;
      r.body = buffer.mid(end + 4, length);
      pending.remove(socket);
      requests << r;
      if (onRequest)
        onRequest(r);
      const Reply reply = replies.value(requests.size() - 1, replies.isEmpty() ? Reply{} : replies.last());
      if (reply.hold)
        return;
      socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " Reply\r\nContent-Length: " +
                    QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body);
      socket->disconnectFromHost();
    });
  }

  QTcpServer server;
  QHash<QTcpSocket *, QByteArray> pending;
};

}  // namespace kivo::test
