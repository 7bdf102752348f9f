#pragma once

// tar and 7z archives written at test time by the free tools (bsdtar, 7z), from files written
// into a folder first. Entries stand in the order the names are given.
#include "support/Rar5Fixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace vvtest {

struct ToolEntry {
    QString name; // "/" separates folders
    QByteArray data;
};

// How an archive is written: "tar", "tar.gz", "tar.xz" (bsdtar), "7z" (each entry on its own),
// "7z-solid" (one stream for all), "rar5" (stored entries, written here).
inline const QStringList &archiveKinds()
{
    static const QStringList kinds{QStringLiteral("tar"),      QStringLiteral("tar.gz"),
                                   QStringLiteral("tar.xz"),   QStringLiteral("7z"),
                                   QStringLiteral("7z-solid"), QStringLiteral("rar5")};
    return kinds;
}

// Runs program with arguments in folder; true when it ended well (its output is shown when not).
inline bool runTool(const QString &program, const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAll().constData());
        return false;
    }
    return true;
}

// Writes the entries as files below folder/src and archives them into path as kind says; extra
// arguments go to the tool (a password, say).
inline void writeToolArchive(const QString &kind, const QString &path,
                             const QList<ToolEntry> &entries, const QStringList &extra = {})
{
    if (kind == QStringLiteral("rar5")) {
        QList<Rar5Entry> rar;
        for (const ToolEntry &e : entries)
            rar.append(Rar5Entry{e.name.toUtf8(), e.data});
        writeRar5(path, rar);
        return;
    }
    const QString src =
        QFileInfo(path).absolutePath() + QStringLiteral("/src-") + QFileInfo(path).fileName();
    QDir(src).removeRecursively();
    QVERIFY(QDir().mkpath(src));
    QStringList names;
    for (const ToolEntry &e : entries) {
        const QString file = src + u'/' + e.name;
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(e.data);
        names << e.name;
    }
    QFile::remove(path);
    const QString target = QFileInfo(path).absoluteFilePath();
    if (kind.startsWith(QStringLiteral("tar"))) {
        QString flags = QStringLiteral("-cf");
        if (kind == QStringLiteral("tar.gz"))
            flags = QStringLiteral("-czf");
        else if (kind == QStringLiteral("tar.xz"))
            flags = QStringLiteral("-cJf");
        QVERIFY(runTool(QStringLiteral("bsdtar"), QStringList{flags, target} + extra + names, src));
    } else {
        const QString solid = kind == QStringLiteral("7z-solid") ? QStringLiteral("-ms=on")
                                                                 : QStringLiteral("-ms=off");
        QVERIFY(runTool(QStringLiteral("7z"),
                        QStringList{QStringLiteral("a"), QStringLiteral("-bd"),
                                    QStringLiteral("-y"), QStringLiteral("-t7z"), solid} +
                            extra + QStringList{target} + names,
                        src));
    }
    QDir(src).removeRecursively();
}

} // namespace vvtest
