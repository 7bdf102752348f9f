#include "platform/FormatModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <iterator>
#include <mutex>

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

const FormatModuleApi *load()
{
    const QString exeFolder = runningExecutableFolder();
    if (exeFolder.isEmpty())
        return nullptr;
    const QDir beside(exeFolder);
    // Kept loaded for the rest of the run: handlers made by it may live until the end.
    static QLibrary library;
    library.setLoadHints(QLibrary::PreventUnloadHint);
    for (const QString &folder :
         {beside.path(), beside.filePath(QStringLiteral(VV_FORMATS_MODULE_FROM_EXE))}) {
        library.setFileName(QDir(folder).filePath(QStringLiteral("vavevizez-formats")));
        if (const auto entry =
                reinterpret_cast<EntryPoint>(library.resolve("vavevizezFormatModule")))
            return entry();
    }
    return nullptr;
}

} // namespace

const FormatModuleApi *formatModule()
{
    static std::once_flag once;
    static const FormatModuleApi *api = nullptr;
    std::call_once(once, [] { api = load(); });
    return api;
}

} // namespace vv
