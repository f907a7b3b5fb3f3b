// The desk's end of a chunked bytes answer, against a scripted server in this process that sends
// the whole answer at once, so the desk meets many frames in one read: a good answer arrives byte
// for byte, and one that breaks the protocol's rules is refused and leaves the old file whole.
#include "sync/SyncConnection.h"
#include "sync/SyncError.h"
#include "sync/SyncFrame.h"
#include "sync/SyncMessages.h"

#include <QCborMap>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kivo::sync;

namespace {

// Answers the greeting, then each request with the bytes `script` makes of its id, closing the
// connection after them when `closeAfter`.
class ScriptedChunkServer {
public:
  // Listening without a port lets the system pick a free one, so port() is good as soon as the
  // constructor returns. The lambdas have no context object and live as long as their senders,
  // which are members here.
  ScriptedChunkServer(std::function<QByteArray(qint64 id)> script, bool closeAfter)
      : m_script(std::move(script)), m_closeAfter(closeAfter) {
    m_server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
      m_socket.reset(m_server.nextPendingConnection());
      QObject::connect(m_socket.get(), &QTcpSocket::readyRead, [this] { onReadyRead(); });
    });
  }
  quint16 port() const { return m_server.serverPort(); }

private:
  void onReadyRead() {
    m_reader.append(m_socket->readAll());
    // One read may hold several frames or part of one; an unfinished frame stays in the reader
    // until the next readyRead.
    while (const std::optional<QCborMap> message = m_reader.next()) {
      // The first message counts as the desk's greeting whatever it holds. The flag is never
      // reset, so a server serves one connection and the test makes a new one for each case.
      if (!m_greeted) {
        m_greeted = true;
        m_socket->write(encodeFrame(greeting(QStringLiteral("scripted")), Compression::Never));
        continue;
      }
      const QByteArray answer = m_script(message->value(QStringLiteral("id")).toInteger());
      m_socket->write(answer);
      // disconnectFromHost first sends what is still waiting to be written, so the desk gets all
      // the scripted bytes and then the close.
      if (m_closeAfter)
        m_socket->disconnectFromHost();
    }
  }

  QTcpServer m_server;
  // The server is this socket's QObject parent, but members die in reverse order: the socket goes
  // first and leaves its parent's list, so it is not deleted twice.
  std::unique_ptr<QTcpSocket> m_socket;
  FrameReader m_reader;
  bool m_greeted = false;
  std::function<QByteArray(qint64)> m_script;
  bool m_closeAfter;
};

QByteArray chunkAnswerFrame(const QCborMap &map, Compression compression = Compression::Never) {
  return encodeFrame(map, compression);
}

QCborMap chunkOf(qint64 id, const QByteArray &bytes) {
  QCborMap m;
  m.insert(QStringLiteral("id"), id);
  m.insert(QStringLiteral("chunk"), bytes);
  return m;
}

// The head of a bytes answer has no content, only the total its chunks must add up to.
QCborMap bytesHeadOf(qint64 id, qint64 size) {
  QCborMap m;
  m.insert(QStringLiteral("id"), id);
  m.insert(QStringLiteral("kind"), QStringLiteral("bytes"));
  m.insert(QStringLiteral("size"), size);
  return m;
}

}  // namespace

// The server lives on the test's own thread, so it can answer only while open() and call() let
// that thread's events run.
TEST(SyncChunkedAnswer, ArrivesWholeOrIsRefusedLeavingTheOldFile) {
  // Two and a half chunks of bytes that differ at every place.
  QByteArray data(int(kChunkBytes * 5 / 2), Qt::Uninitialized);
  // With i * 7 alone the pattern would restart every 256 bytes; i / 251 moves it on, so byte 0 is
  // 0 but byte 256 is (1792 + 1) & 0xff = 1.
  for (qsizetype i = 0; i < data.size(); ++i)
    data[i] = char((i * 7 + i / 251) & 0xff);
  const QByteArray first = data.left(kChunkBytes), second = data.mid(kChunkBytes, kChunkBytes),
                   last = data.mid(2 * kChunkBytes);
  using Script = std::function<QByteArray(qint64)>;
  struct Case {
    const char *what;
    Script script;
    bool closeAfter;
    bool arrives;
    // Read only when `arrives` is false; the good cases fill it with Failed.
    SyncErrorKind refusal;
  };
  const Case cases[] = {
      {"every chunk in order, the last short",
       [&](qint64 id) -> QByteArray {
         return chunkAnswerFrame(bytesHeadOf(id, data.size())) + chunkAnswerFrame(chunkOf(id, first)) +
                chunkAnswerFrame(chunkOf(id, second)) + chunkAnswerFrame(chunkOf(id, last));
       },
       false, true, SyncErrorKind::Failed},
      {"a compressed chunk among plain ones",
       [&](qint64 id) -> QByteArray {
         // FrameReader hands out plain chunks in place but not a compressed one, so this answer
         // crosses both ways of reading and must still keep its order.
         return chunkAnswerFrame(bytesHeadOf(id, data.size())) + chunkAnswerFrame(chunkOf(id, first)) +
                chunkAnswerFrame(chunkOf(id, second), Compression::Always) + chunkAnswerFrame(chunkOf(id, last));
       },
       false, true, SyncErrorKind::Failed},
      {"a byte more than announced",
       [&](qint64 id) -> QByteArray {
         // The last chunk is half a chunk and one byte, well within the chunk size, so only the
         // announced total can refuse it.
         return chunkAnswerFrame(bytesHeadOf(id, data.size())) + chunkAnswerFrame(chunkOf(id, first)) +
                chunkAnswerFrame(chunkOf(id, second)) + chunkAnswerFrame(chunkOf(id, last + "x"));
       },
       false, false, SyncErrorKind::Protocol},
      {"a chunk of another answer",
       [&](qint64 id) -> QByteArray {
         // The bytes and their total are right; only the id is wrong.
         return chunkAnswerFrame(bytesHeadOf(id, data.size())) + chunkAnswerFrame(chunkOf(id, first)) +
                chunkAnswerFrame(chunkOf(id + 1, second)) + chunkAnswerFrame(chunkOf(id, last));
       },
       false, false, SyncErrorKind::Protocol},
      {"a chunk over the chunk size",
       [&](qint64 id) -> QByteArray {
         // The first chunk already breaks the size limit, long before the total is passed.
         return chunkAnswerFrame(bytesHeadOf(id, data.size())) + chunkAnswerFrame(chunkOf(id, first + "y")) +
                chunkAnswerFrame(chunkOf(id, second)) + chunkAnswerFrame(chunkOf(id, last));
       },
       false, false, SyncErrorKind::Protocol},
      {"an empty chunk",
       [&](qint64 id) -> QByteArray {
         // If the empty chunk were let through, the desk would wait for the missing half chunk,
         // since the connection stays open.
         return chunkAnswerFrame(bytesHeadOf(id, data.size())) + chunkAnswerFrame(chunkOf(id, first)) +
                chunkAnswerFrame(chunkOf(id, QByteArray())) + chunkAnswerFrame(chunkOf(id, second));
       },
       false, false, SyncErrorKind::Protocol},
      {"the connection closing a chunk short",
       [&](qint64 id) -> QByteArray {
         // Each frame here is good, so the fault is the connection's and not the protocol's.
         return chunkAnswerFrame(bytesHeadOf(id, data.size())) + chunkAnswerFrame(chunkOf(id, first)) +
                chunkAnswerFrame(chunkOf(id, second));
       },
       true, false, SyncErrorKind::Connection},
      {"the connection closing inside a chunk",
       [&](qint64 id) -> QByteArray {
         // left(1000) cuts only the second chunk's frame: its length promises far more than comes,
         // and the close finds the reader with an unfinished frame.
         return chunkAnswerFrame(bytesHeadOf(id, data.size())) + chunkAnswerFrame(chunkOf(id, first)) +
                chunkAnswerFrame(chunkOf(id, second)).left(1000);
       },
       true, false, SyncErrorKind::Connection},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("tour.mp4"));
    {
      // The scope closes the file, so "old" is on disk before the download starts.
      QFile old(target);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("old");
    }
    ScriptedChunkServer server(c.script, c.closeAfter);
    SyncConnectOptions options;
    options.host = QStringLiteral("127.0.0.1");
    options.port = server.port();
    options.useTls = false;
    options.idleTimeoutMs = 10000;
    SyncConnection connection;
    // Outside the try, so a failed greeting fails the test and cannot pass for a refusal.
    connection.open(options);
    std::optional<SyncErrorKind> refused;
    try {
      const SyncReply reply = connection.call(QStringLiteral("GetMediaFile"),
                                              {QStringLiteral("AB100"), QStringLiteral("tour.mp4")}, target);
      EXPECT_EQ(reply.size, data.size());
    } catch (const SyncError &e) {
      refused = e.kind();
    }
    QFile got(target);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    if (c.arrives) {
      EXPECT_FALSE(refused.has_value());
      // EXPECT_TRUE on the comparison keeps a failure from printing the whole file.
      EXPECT_TRUE(got.readAll() == data) << "the file arrives byte for byte";
    } else {
      EXPECT_EQ(refused, std::optional<SyncErrorKind>(c.refusal));
      EXPECT_EQ(got.readAll(), QByteArray("old")) << "a refused answer leaves the old file whole";
    }
    // Checked while the connection is still alive, so the clearing up must not wait for its
    // destructor.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("tour.mp4")})
        << "no temporary file is left behind";
  }
}
