#pragma once

#include <QWidget>

class QLabel;
class QPlainTextEdit;

namespace vv {

// The About window: the program's name and version and the user guide, read-only. It stays
// above other windows, has a fixed size and only a close button; closing it only hides it.
class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);

    // Shows the window without blocking, centred on the screen the first time; when it is
    // already shown it is brought to the front and activated.
    void showAbout();

    QLabel *ImageViewer1 = nullptr;
    QLabel *lblExeVasion = nullptr;
    QLabel *Label2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

private:
    void FormCreate();
    bool placed = false;
};

} // namespace vv
