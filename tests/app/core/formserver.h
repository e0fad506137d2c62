/*
 * A loopback HTTP server for tests. It listens on a port the system picks, and url() builds the
 * address from that port. Each new connection's readyRead appends bytes to a buffer kept for that
 * socket. Once the headers and Content-Length bytes of body are all in, the request is parsed and
 * appended to requests, answered with the fixed status and a two-byte body, and the connection is
 * closed.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace quillon {

// A loopback HTTP server that takes whole requests and answers each with a fixed status.
class FormServer : public QObject {
public:
    struct Request {
        QByteArray requestLine;
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };

    explicit FormServer(int status) : m_status(status) {
        // Without a port argument, listen takes any free port. A failure is recorded as a test
        // failure, but the object is still built.
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket] { read(socket); });
            }
        });
    }

    QUrl url() const {
        return QUrl(
            QStringLiteral("http://127.0.0.1:%1/subscribe/post").arg(m_server.serverPort()));
    }

    std::vector<Request> requests;

private:
    void read(QTcpSocket* socket) {
        // The buffer survives between readyRead calls, because a request may arrive in several
        // pieces.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        Request request;
        // Lines are split on '\n' alone. trimmed() then drops the trailing '\r' of each CRLF.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        request.requestLine = lines.value(0).trimmed();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines with no colon, or with one at the very start, are not taken as headers.
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
            }
        }
        // A missing header reads as 0, which means an empty body. Example: headers end at offset
        // 100 and the length is 20, so 124 bytes must be buffered before parsing finishes.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (buffer.size() < headerEnd + 4 + length) return;
        request.body = buffer.mid(headerEnd + 4, length);
        requests.push_back(request);
        // The buffer is dropped and the reply asks for the connection to be closed, so each
        // connection carries one request.
        m_buffers.remove(socket);
        // The Content-Length of 2 matches the "ok" body.
        socket->write("HTTP/1.1 " + QByteArray::number(m_status) +
                      " Answer\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
                      "Connection: close\r\n\r\nok");
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    int m_status;
    QMap<QTcpSocket*, QByteArray> m_buffers;
};

}  // namespace quillon
