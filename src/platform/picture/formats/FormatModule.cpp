#include "platform/picture/formats/FormatModule.h"

#include "base/MessageName.h"
#include "platform/picture/formats/ModuleFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <iterator>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace vv {

namespace {

using EntryPoint = const FormatModuleApi *(*)();

// The executable's folder, also before the application object is made (a decode may run then,
// and programs without that object decode too). Paths' executableFolder asks that object, and
// this library lies beneath the one that holds it.
QString runningExecutableFolder()
{
#if defined(Q_OS_LINUX)
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
#elif defined(Q_OS_WIN)
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    const QString exe = length > 0 && length < std::size(buffer)
                            ? QString::fromWCharArray(buffer, int(length))
                            : QString();
#else
    const QString exe =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
#endif
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

QString moduleName()
{
    return QString::fromUtf8("HEIF・AVIF・JPEG XL・カメラRAW のデコーダーモジュール");
}

QString quoted(const QString &path)
{
    return QString::fromUtf8("「%1」").arg(messageName(QDir::toNativeSeparators(path)));
}

// What a message says of a copy that was found but not loaded.
QString refusal(const QString &path, const ModuleLoad &load)
{
    const QString named = moduleName() + quoted(path);
    const QString detail =
        load.detail.isEmpty() ? QString() : QString::fromUtf8(" (%1)").arg(load.detail);
    switch (load.state) {
    case ModuleLoad::State::Damaged:
        return named + QString::fromUtf8("が壊れています") + detail;
    case ModuleLoad::State::NoEntry:
        return named + QString::fromUtf8("はこのプログラムの版のものではありません");
    default:
        return named + QString::fromUtf8("を読み込めません") + detail;
    }
}

FormatModuleLoad loadBesideExecutable()
{
    const QString exeFolder = runningExecutableFolder();
    if (exeFolder.isEmpty())
        return {nullptr, moduleName() +
                             QString::fromUtf8("を探せません (実行ファイルの場所がわかりません)")};
    const QDir beside(exeFolder);
    return loadFormatModule(
        {beside.path(), beside.filePath(QStringLiteral(VV_FORMATS_MODULE_FROM_EXE))});
}

// Loaded on first call; never destroyed, as a decode on a thread of its own may still ask at
// the end of the run.
const FormatModuleLoad &loadedModule()
{
    static const FormatModuleLoad *const loaded = new FormatModuleLoad(loadBesideExecutable());
    return *loaded;
}

} // namespace

FormatModuleLoad loadFormatModule(const QStringList &folders)
{
    QStringList missing;
    QString refused; // the first copy found and not loaded, and why
    for (const QString &folder : folders) {
        const QString path =
            QDir::cleanPath(QDir(folder).filePath(QStringLiteral(VV_FORMATS_MODULE_FILE)));
        const ModuleLoad load = loadModuleFile(path, kFormatModuleEntry);
        if (load.state == ModuleLoad::State::Loaded)
            return {reinterpret_cast<EntryPoint>(load.entry)(), {}};
        if (load.state == ModuleLoad::State::Missing)
            missing << quoted(path);
        else if (refused.isEmpty())
            refused = refusal(path, load);
    }
    if (!refused.isEmpty())
        return {nullptr, refused};
    return {nullptr, moduleName() + QString::fromUtf8("がありません (探した場所: %1)")
                                        .arg(missing.join(QString::fromUtf8("、")))};
}

const FormatModuleApi *formatModule()
{
    return loadedModule().api;
}

QString formatModuleProblem()
{
    return loadedModule().problem;
}

} // namespace vv
