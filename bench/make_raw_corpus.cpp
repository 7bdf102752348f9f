// make_raw_corpus CORPUS OUT: a corpus of camera RAW files for the end-to-end latency harness
// (../shared/bench), made from the harness's own 24 MP JPEG photos: each becomes a DNG whose
// JPEG preview is that photo at full size, beside a token sensor picture that claims the
// camera's 6000x4000, as a camera writes its RAW files. OUT/manifest.json lists them under the
// key the harness reads its photo set from ("jpeg24mp"), with the photos' colours, so its
// first_jpeg and next_jpeg tests time the launch to the preview and the next RAW file.
#include "support/RawFixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_raw_corpus CORPUS OUT\n");
        return 2;
    }
    const QDir corpus(QString::fromLocal8Bit(argv[1]));
    const QDir out(QString::fromLocal8Bit(argv[2]));
    QFile manifestFile(corpus.filePath(QStringLiteral("manifest.json")));
    if (!manifestFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no manifest.json in %s\n", argv[1]);
        return 1;
    }
    QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    QJsonArray raws;
    out.mkpath(QStringLiteral("photos"));
    for (const QJsonValue entry : manifest.value(QStringLiteral("jpeg24mp")).toArray()) {
        const QString source = corpus.filePath(entry[QStringLiteral("file")].toString());
        const QImage photo(source);
        if (photo.isNull()) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(source));
            return 1;
        }
        vvtest::RawShape shape;
        shape.sensor = QSize(128, 96);
        shape.claimedSensor = photo.size();
        shape.picture = photo.scaled(shape.sensor);
        shape.jpegPreviews = {photo};
        const QString name = QStringLiteral("photos/") + QFileInfo(source).completeBaseName() +
                             QStringLiteral(".dng");
        QFile file(out.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(vvtest::dngFile(shape)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        raws.append(QJsonObject{{QStringLiteral("file"), name},
                                {QStringLiteral("colour"), entry[QStringLiteral("colour")]}});
        std::printf("%s\n", qPrintable(name));
    }
    QJsonObject written{{QStringLiteral("version"), manifest.value(QStringLiteral("version"))},
                        {QStringLiteral("palette"), manifest.value(QStringLiteral("palette"))},
                        {QStringLiteral("jpeg24mp"), raws},
                        {QStringLiteral("done"), QJsonArray{QStringLiteral("photos")}}};
    QFile target(out.filePath(QStringLiteral("manifest.json")));
    if (!target.open(QIODevice::WriteOnly) || target.write(QJsonDocument(written).toJson()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(target.fileName()));
        return 1;
    }
    return 0;
}
