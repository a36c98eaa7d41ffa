#pragma once

// The document editor with its image manager against a stand-in web server of the test's own:
// the requests go through a recording client that passes them on to the server, so a test sees
// what was sent.
#include "editorfixture.h"
#include "standinserver.h"

#include "campaigns/data/datamodule.h"
#include "platform/http.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

class ImageManagerTest : public EditorWindowTest {
protected:
    void SetUp() override {
        EditorWindowTest::SetUp();
        // Every request is recorded and then made for real on the stand-in server.
        http->setResponder([](const platform::FakeHttp::Request& request) {
            auto client = platform::makeCurlHttpClientFactory()->create(request.options);
            return request.method == "GET" ? client->get(request.url)
                                           : client->postMultipart(request.url, request.parts);
        });
        picture = QDir::homePath() + QStringLiteral("/logo %1.png").arg(QCoreApplication::applicationPid());
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(picture);
    }

    bool openManagerTest() {
        if (!openEditor() || !server.start(*db))
            return false;
        program->data->webServerAddress = server.address();
        return true;
    }

    // A file below the stand-in server's web root; without content, a copy of the picture.
    void putFile(const QString& relative, const QByteArray& content = {}) {
        const QString path = server.webRoot() + u'/' + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile::remove(path);
        if (content.isEmpty()) {
            EXPECT_TRUE(QFile::copy(picture, path)) << path.toStdString();
            return;
        }
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    void openManager() {
        editorClick("SpeedButton27");
        QCoreApplication::processEvents();
    }
    bool managerShown() { return editorFind<QWidget>("RectangleImageManager")->isVisible(); }
    QString base() const { return QStringLiteral("http://") + server.address(); }

    StandInServer server;
    QString picture;
};
