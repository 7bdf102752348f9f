#pragma once

class QImage;

namespace vv {

// The desktop's clipboard.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Puts image on the clipboard as a picture.
    virtual void setImage(const QImage &image) = 0;
};

class QtClipboard : public Clipboard {
public:
    void setImage(const QImage &image) override;
};

} // namespace vv
