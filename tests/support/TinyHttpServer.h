// A small HTTP server on loopback for download tests: one response per connection from a table
// of routes (404 for any other path); "/slow" announces a large body and dribbles it out, so a
// test can cancel in the middle. A reply may announce more than it sends, as a cut transfer does.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace kivo::test {

class TinyHttpServer : public QObject {
public:
  struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray extraHeaders;
    qint64 announced = -1;  // Content-Length sent when not -1 (more than the body: a cut transfer)
  };

  TinyHttpServer() {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = server.nextPendingConnection())
        serve(socket);
    });
  }

  QString url(const QString &path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
  }

  QHash<QByteArray, Reply> routes;
  int requests = 0;

private:
  void serve(QTcpSocket *socket) {
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
      QByteArray &buffer = pending[socket];
      buffer += socket->readAll();
      if (!buffer.contains("\r\n\r\n"))
        return;
      ++requests;
      const QByteArray path = buffer.split(' ').value(1);
      pending.remove(socket);
      if (path == "/slow") {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\nConnection: close\r\n\r\n");
        auto *timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write(QByteArray(1000, 'z')); });
        timer->start(20);
        return;
      }
      const Reply reply = routes.value(path, Reply{404, "<html>Not found</html>", {}});
      QByteArray head =
          "HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status == 200 ? " OK" : " Other") +
          "\r\nContent-Length: " + QByteArray::number(reply.announced < 0 ? reply.body.size() : reply.announced) +
          "\r\nConnection: close\r\n" + reply.extraHeaders + "\r\n";
      socket->write(head + reply.body);
      socket->disconnectFromHost();
    });
  }

  QTcpServer server;
  QHash<QTcpSocket *, QByteArray> pending;
};

}  // namespace kivo::test
