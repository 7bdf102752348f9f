#pragma once

// Pictures written by the Debian encoders of HEIC (heif-enc), AVIF (avifenc) and JPEG XL (cjxl),
// from a PNG written beside the output, with the encoder's own options added.
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace vvtest {

// Runs a program to its end; empty when it succeeded, else what it printed.
inline QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return program + u' ' + arguments.join(u' ') + u'\n' +
               QString::fromLocal8Bit(process.readAll()) + process.errorString();
    return {};
}

// Runs a program to its end: true when it succeeded, else false with what it printed in the
// test's log.
inline bool toolSucceeds(const QString &program, const QStringList &arguments)
{
    const QString failure = runTool(program, arguments);
    if (!failure.isEmpty())
        qWarning("%s", qPrintable(failure));
    return failure.isEmpty();
}

// Encodes the PNG at png into out, the format taken from out's extension (.heic and .heif:
// HEIC, .avif, .jxl). Empty when it succeeded, else what went wrong.
inline QString encodeFromPng(const QString &png, const QString &out, const QStringList &extra = {})
{
    const QString suffix = QFileInfo(out).suffix().toLower();
    if (suffix == u"heic" || suffix == u"heif")
        return runTool(QStringLiteral("heif-enc"),
                       QStringList{QStringLiteral("-q"), QStringLiteral("95")} + extra +
                           QStringList{png, QStringLiteral("-o"), out});
    if (suffix == u"avif")
        return runTool(QStringLiteral("avifenc"),
                       QStringList{QStringLiteral("-s"), QStringLiteral("8"),
                                   QStringLiteral("--min"), QStringLiteral("0"),
                                   QStringLiteral("--max"), QStringLiteral("10")} +
                           extra + QStringList{png, out});
    if (suffix == u"jxl")
        return runTool(QStringLiteral("cjxl"),
                       QStringList{QStringLiteral("-d"), QStringLiteral("0.5")} + extra +
                           QStringList{png, out});
    return QStringLiteral("no encoder for ") + out;
}

// Writes image as a picture of out's format.
inline QString encodePicture(const QImage &image, const QString &out, const QStringList &extra = {})
{
    const QString png = out + QStringLiteral(".source.png");
    if (!image.save(png))
        return QStringLiteral("cannot write ") + png;
    return encodeFromPng(png, out, extra);
}

} // namespace vvtest
