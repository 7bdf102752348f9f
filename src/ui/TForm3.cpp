/*
 * Builds a fixed-size window that stays on top, fills it with the guide text under a version line,
 * and shows it on request. The constructor makes each child with this window as parent, so Qt
 * deletes them along with it. FormCreate has to run last there, because it writes into the label
 * and the memo made before it. showAbout may be called any number of times on the same window.
 */
#include "ui/TForm3.h"

#include "ui/AboutGuide.h"
#include "ui/ShipPicture.h"
#include "ui/StyleBook.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <algorithm>

namespace vv {

namespace {

constexpr int kClientWidth = 648;
constexpr int kClientHeight = 678;
constexpr int kShipSide = 48;
constexpr int kCreditWidth = 153;
constexpr int kCreditHeight = 17;

// The font comes by value, so the caller's stays unchanged. Pixels rather than points keep the
// text in step with the fixed pixel geometry.
QFont sized(QFont font, int pixels)
{
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TForm3::TForm3(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("About Vavevizez"));
    setFixedSize(kClientWidth, kClientHeight);
    setStyleSheet(styleBook()); // the main window's look

    ImageViewer1 = new QLabel(this);
    ImageViewer1->setObjectName(QStringLiteral("ImageViewer1"));
    ImageViewer1->setGeometry(8, 8, 49, 49);
    ImageViewer1->setAlignment(Qt::AlignCenter);
    ImageViewer1->setPixmap(QPixmap::fromImage(shipPicture(kShipSide)));

    lblExeVasion = new QLabel(this);
    lblExeVasion->setObjectName(QStringLiteral("lblExeVasion"));
    lblExeVasion->setGeometry(65, 8, 248, 23);
    lblExeVasion->setFont(sized(font(), 20));

    Label2 = new QLabel(QStringLiteral("© Vavevizez プロジェクト"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(sized(QFont(QStringLiteral("Arial")), 14));
    // The Japanese of the credit comes from a fallback face, wider and taller than Arial: the
    // label takes the room its text needs, and never less than its design size.
    Label2->ensurePolished();
    // The label is polished by now, so the hint measures the styled font: 180 by 20 is taken as it
    // is, while 120 by 15 gives 153 by 17.
    const QSize credit = Label2->sizeHint();
    Label2->setGeometry(65, 39, std::max(kCreditWidth, credit.width()),
                        std::max(kCreditHeight, credit.height()));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(9, 67, 631, 598);
    Memo1->setReadOnly(true); // text can still be selected and copied
    Memo1->setFont(sized(Memo1->font(), 16));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Memo1->setPlainText(aboutGuideText());

    FormCreate();
}

void TForm3::FormCreate()
{
    lblExeVasion->setText(QStringLiteral("Vavevizez"));
    // Read-only stops the user's edits, not those made through a cursor on the document.
    QTextCursor start(Memo1->document());
    start.movePosition(QTextCursor::Start);
    start.insertText(QStringLiteral("Vavevizez V3.8\n\n"));
    // Text inserted at a cursor's position pushes that cursor along, so the memo's own is put back
    // to show the version line first.
    Memo1->moveCursor(QTextCursor::Start);
}

void TForm3::showAbout()
{
    if (!placed) {
        placed = true;
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            // On an available area of 1920 by 1040 at 0,0 the centre is 959,519, which puts the
            // top left corner at 636,181.
            QRect frame(QPoint(), size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    show();
    raise();
    activateWindow();
}

} // namespace vv
