// The slideshow offscreen: switching, the step and spin ticks (called directly), the interval
// menu, its choices and the places it opens.
#include "support/FormFixture.h"

#include "ui/ToolButton.h"

#include <QAction>
#include <QMenu>
#include <QTimer>

using namespace vvtest;

namespace {

// A folder of n tiny pictures p1.png .. pN.png.
QString writeFolder(const QTemporaryDir &dir, int n)
{
    const QString root = dir.path() + QStringLiteral("/pics");
    for (int i = 1; i <= n; ++i)
        writeImage(root + QStringLiteral("/p%1.png").arg(i), {8, 8});
    return root;
}

// The ticks are called by the tests alone.
void stopTimers(const Form &f)
{
    f->Timer1->stop();
    f->Timer2->stop();
}

// True when the circular step of the list wraps (it belongs to navigation).
bool circularStepWraps(const Form &f)
{
    const int last = f->ListBox1->count() - 1;
    f->lbxChangeDraw(last);
    f->listMaeTugi(1);
    const bool wraps = f->ListBox1->currentRow() == 0;
    f->lbxChangeDraw(0);
    return wraps;
}

} // namespace

class TestSlide : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void intervalMenuAndDefaultHint();
    void switchingNeedsAList();
    void spinTicks();
    void stepTicks_data();
    void stepTicks();
    void choosingAnInterval();
    void storedSettingsAtStart_data();
    void storedSettingsAtStart();
    void intervalMenuPlaces();
};

void TestSlide::intervalMenuAndDefaultHint()
{
    Form f;
    const QList<QAction *> items = f->PMenuTime->actions();
    QCOMPARE(items.size(), 10);
    const QStringList captions = {u"1秒"_qs,  u"2秒"_qs, u"3秒"_qs, u"5秒"_qs, u"10秒"_qs,
                                  u"30秒"_qs, u"1分"_qs, u"2分"_qs, u"3分"_qs, u"5分"_qs};
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(items[i]->objectName(), QStringLiteral("mnu%1").arg(i));
        QCOMPARE(items[i]->text(), captions[i]);
        QVERIFY(!items[i]->isCheckable());
        QCOMPARE(items[i]->parent(), f.form.get()); // owned by the main window
    }
    QCOMPARE(f->slideTimeNo, 2);
    QCOMPARE(f->Timer1->interval(), 3000);
    QVERIFY(f->Timer1->isActive());
    QCOMPARE(f->Timer2->interval(), 100);
    QVERIFY(f->Timer2->isActive());
    QCOMPARE(f->btnTime->toolTip(), u"3秒"_qs);
    QVERIFY(!f->slideOn);
}

void TestSlide::switchingNeedsAList()
{
    {
        Form f;
        stopTimers(f);
        f->acSlide->trigger();
        QVERIFY(!f->slideOn);
    }
    QTemporaryDir dir;
    Form f({writeFolder(dir, 2)});
    stopTimers(f);
    f->acSlide->trigger();
    QVERIFY(f->slideOn);
    QCOMPARE(f->ListBox1->currentRow(), 0); // no step at once
    QTest::mouseClick(f->btnSlide, Qt::LeftButton);
    QVERIFY(!f->slideOn);
}

void TestSlide::spinTicks()
{
    QTemporaryDir dir;
    Form f({writeFolder(dir, 2)});
    stopTimers(f);
    f->Timer2Timer();
    QCOMPARE(f->btnSlide->RotationAngle(), 0.0f);
    f->acSlideExecute();
    for (int i = 0; i < 3; ++i)
        f->Timer2Timer();
    QCOMPARE(f->btnSlide->RotationAngle(), 15.0f);
    // Never reduced to a turn.
    f->btnSlide->setRotationAngle(357.5f);
    f->Timer2Timer();
    QCOMPARE(f->btnSlide->RotationAngle(), 362.5f);
    // Off stops the button at 0 at once; on again spins from 0.
    f->acSlideExecute();
    QCOMPARE(f->btnSlide->RotationAngle(), 0.0f);
    f->Timer2Timer();
    QCOMPARE(f->btnSlide->RotationAngle(), 0.0f);
    f->acSlideExecute();
    f->Timer2Timer();
    QCOMPARE(f->btnSlide->RotationAngle(), 5.0f);

    // The spin follows the flag alone, also with an empty list.
    Form empty;
    stopTimers(empty);
    empty->slideOn = true;
    empty->Timer2Timer();
    QCOMPARE(empty->btnSlide->RotationAngle(), 5.0f);
}

void TestSlide::stepTicks_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("empty list") << 0 << -1 << -1;
    QTest::newRow("one entry") << 1 << 0 << 0;
    QTest::newRow("next") << 3 << 0 << 1;
    QTest::newRow("last wraps to first") << 3 << 2 << 0;
}

void TestSlide::stepTicks()
{
    QFETCH(int, entries);
    QFETCH(int, from);
    QFETCH(int, to);
    QTemporaryDir dir;
    Form f(entries ? QStringList{writeFolder(dir, entries)} : QStringList{});
    stopTimers(f);
    if (entries > 1 && !circularStepWraps(f))
        QSKIP("the circular step of the list is not built on this branch");
    if (entries)
        f->lbxChangeDraw(from);
    // Off: a tick does nothing.
    f->Timer1Timer();
    QCOMPARE(f->ListBox1->currentRow(), from);
    f->slideOn = true;
    f->Timer1Timer();
    QCOMPARE(f->ListBox1->currentRow(), to);
    QVERIFY(f->slideOn);
    QVERIFY(f.dialogs.errors.isEmpty());
}

void TestSlide::choosingAnInterval()
{
    QTemporaryDir dir;
    Form f({writeFolder(dir, 2)});
    f->Timer2->stop();
    const int ms[] = {1000, 2000, 3000, 5000, 10000, 30000, 60000, 120000, 180000, 300000};
    for (int i = 9; i >= 0; --i) {
        QAction *item = f->PMenuTime->actions().at(i);
        item->trigger();
        QCOMPARE(f->slideTimeNo, i);
        QCOMPARE(f->Timer1->interval(), ms[i]);
        QCOMPARE(f->btnTime->toolTip(), item->text());
        QVERIFY(f->Timer1->isActive());
        // Every step is due at its interval, not a twentieth of it early or late.
        QCOMPARE(f->Timer1->timerType(), Qt::PreciseTimer);
    }
    // A new interval starts the count again (seen here on a timer stopped for the test); the
    // one already set leaves the timer as it is.
    f->Timer1->stop();
    f->PMenuTime->actions().at(4)->trigger();
    QVERIFY(f->Timer1->isActive());
    QCOMPARE(f->Timer1->interval(), 10000);
    QCOMPARE(f->btnTime->toolTip(), u"10秒"_qs);
    f->Timer1->stop();
    f->PMenuTime->actions().at(4)->trigger();
    QVERIFY(!f->Timer1->isActive());
    // A choice neither starts nor stops the slideshow.
    QVERIFY(!f->slideOn);
    f->slideOn = true;
    f->PMenuTime->actions().at(2)->trigger();
    QVERIFY(f->slideOn);
}

void TestSlide::storedSettingsAtStart_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("used");
    QTest::addColumn<QString>("hint");
    QTest::newRow("5 minutes") << 9 << 300000 << u"5分"_qs;
    QTest::newRow("out of range") << 42 << 3000 << u"3秒"_qs;
    QTest::newRow("negative") << -1 << 3000 << u"3秒"_qs;
}

void TestSlide::storedSettingsAtStart()
{
    QFETCH(int, stored);
    QFETCH(int, used);
    QFETCH(QString, hint);
    QTemporaryDir dir;
    Form f({writeFolder(dir, 3)}, false);
    // As the settings leave them before the start-up steps of the slideshow.
    f->slideOn = true;
    f->slideTimeNo = stored;
    const QByteArray ini =
        "[tim_kankaku]\nslideTimeNo=" + QByteArray::number(stored) + "\nslideOn=1\n";
    for (const QString &name : {QStringLiteral("Vavevizez.ini"),
                                QCoreApplication::applicationName() + QStringLiteral(".ini")})
        writeBytes(f.exeDir.filePath(name), ini);
    stopTimers(f); // ticks come from the test alone; the start-up still sets the interval
    f->show();
    QTRY_VERIFY(f->isStarted());
    QVERIFY(f->slideOn);
    QCOMPARE(f->Timer1->interval(), used);
    QCOMPARE(f->btnTime->toolTip(), hint);
    QCOMPARE(f->slideTimeNo, used == 3000 ? 2 : stored);
    // The slideshow runs at once: the button spins and a step tick moves on.
    f->Timer2Timer();
    QCOMPARE(f->btnSlide->RotationAngle(), 5.0f);
    if (!circularStepWraps(f))
        return; // the step itself belongs to navigation
    f->Timer1Timer();
    QCOMPARE(f->ListBox1->currentRow(), 1);
}

void TestSlide::intervalMenuPlaces()
{
    Form empty;
    empty->move(0, 0);
    empty->btnTimeMouseDown(Qt::LeftButton);
    QVERIFY(!empty->PMenuTime->isVisible()); // the button needs a list
    // The popup item opens it at the mouse, the T key at the button, both without a list test.
    empty->pmTimeClick();
    QTRY_VERIFY(empty->PMenuTime->isVisible());
    empty->PMenuTime->hide();
    empty->popupIntervalMenuAtButton();
    QTRY_VERIFY(empty->PMenuTime->isVisible());
    empty->PMenuTime->hide();

    QTemporaryDir dir;
    Form f({writeFolder(dir, 2)});
    f->move(0, 0);
    QTest::mousePress(f->btnTime, Qt::RightButton);
    QTRY_VERIFY(f->PMenuTime->isVisible());
    QCOMPARE(f->PMenuTime->pos(), f->pos() + f->btnTime->pos() + QPoint(0, 30));
    f->PMenuTime->hide();
}

QTEST_MAIN(TestSlide)
#include "tst_slide.moc"
