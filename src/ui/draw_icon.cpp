// Build tool: writes the program's picture as a PNG icon. draw_icon PATH SIDE
#include "ui/ShipPicture.h"

#include <QByteArray>
#include <QString>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: draw_icon PATH SIDE\n");
        return 2;
    }
    const int side = QByteArray(argv[2]).toInt();
    if (side <= 0 || !vv::shipPicture(side).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "draw_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
