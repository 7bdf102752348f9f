#pragma once

// A main window under test: scripted dialogs, the real cursor service (counted), a scratch
// executable folder, and the shared error report pointed at the scripted dialogs.
#include "support/Waits.h"

#include "platform/system/Cursor.h"
#include "platform/system/Dialogs.h"
#include "platform/system/ErrorReport.h"
#include "ui/TForm1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace vvtest {

// Writes a picture of the given size and colour; the format follows the extension.
inline void writeImage(const QString &path, QSize size, QColor colour = Qt::red)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY2(image.save(path), qPrintable(path));
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Writes the settings file the window reads at start-up.
inline void writeSettings(const vv::TForm1 &form, const QString &text)
{
    writeBytes(form.iniFilePath(), text.toUtf8());
}

// The items of the window's image list, in order.
inline QStringList listItems(const vv::TForm1 &form)
{
    QStringList out;
    for (int i = 0; i < form.ListBox1->count(); ++i)
        out << form.ListBox1->item(i)->text();
    return out;
}

// The longest time between two ticks of a short timer: how long the window's thread did not
// answer while the timer ran.
class AnswerGaps {
public:
    AnswerGaps()
    {
        QObject::connect(&tick, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = qMax(longest, now - last);
            last = now;
        });
        clock.start();
        tick.start(5);
    }
    qint64 longestMs() const { return qMax(longest, clock.elapsed() - last); }

private:
    QTimer tick;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
};

// The real cursor service, counting its calls.
class CountingCursor : public vv::QtCursor {
public:
    void showBusy() override
    {
        ++busy;
        QtCursor::showBusy();
    }
    void restore() override
    {
        ++restores;
        QtCursor::restore();
    }
    int busy = 0;
    int restores = 0;
};

class Form {
public:
    // setUp may change the services before the window is made (screens, settings file, ...).
    explicit Form(const QStringList &arguments = {}, bool show = true,
                  const std::function<void(vv::Services &)> &setUp = {})
    {
        vv::setErrorDialogs(&dialogs);
        vv::Services services;
        services.dialogs = &dialogs;
        services.cursor = &cursor;
        services.exeFolder = exeDir.path();
        services.arguments = arguments;
        if (setUp)
            setUp(services);
        form = std::make_unique<vv::TForm1>(services);
        if (show) {
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            QTRY_VERIFY(form->isStarted());
        }
    }
    ~Form() { vv::setErrorDialogs(nullptr); }

    vv::TForm1 *operator->() const { return form.get(); }
    vv::TForm1 &operator*() const { return *form; }

    vv::ScriptedDialogs dialogs;
    CountingCursor cursor;
    QTemporaryDir exeDir;
    std::unique_ptr<vv::TForm1> form;
};

} // namespace vvtest
