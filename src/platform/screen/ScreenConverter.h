#pragma once

#include "platform/PixelBuffer.h"
#include "platform/screen/ScreenArea.h"

#include <cstdint>
#include <memory>
#include <vector>

struct SwsContext;

// Turns a screen's pictures into the encoder's I420 (BT.709, video range),
// fitted into the target's size. A 32-bit BGRx picture at the target's own size
// is converted only where it changed, into a kept last picture that is then
// copied whole; anything else is scaled.
class ScreenConverter {
public:
    struct Fit {
        // A window's contents are scaled into the target, keeping their shape
        // when preservesAspectRatio is set; otherwise a window is shown at its
        // own size, centred, cut where it is larger.
        bool window = false;
        bool scalesToFit = false;
        bool preservesAspectRatio = false;
    };

    // The source's 32-bit layouts and the others X11 servers have.
    enum class Layout { bgrx,
                        rgbx,
                        xrgb,
                        xbgr,
                        bgr24,
                        rgb24,
                        rgb565,
                        rgb555 };

    explicit ScreenConverter(Fit fit);
    ~ScreenConverter();

    ScreenConverter(const ScreenConverter&) = delete;
    ScreenConverter& operator=(const ScreenConverter&) = delete;

    // changed: the areas that changed since the last call, when they are known;
    // null converts the whole picture. Throws PlatformError when no scaler can
    // be made.
    void convert(const uint8_t* pixels, int stride, int width, int height, Layout layout,
                 const std::vector<ScreenArea>* changed, PixelBuffer& target);
    // The next picture is converted whole (its changes so far are not known).
    void forgetPicture() { m_picture.reset(); }

private:
    void convertChanges(const uint8_t* pixels, int stride, int width, int height, const std::vector<ScreenArea>* changed);

    Fit m_fit;
    SwsContext* m_scaler = nullptr;
    int m_scalerLayout = -1;
    int m_scalerWidth = 0;
    int m_scalerHeight = 0;
    int m_scalerTargetWidth = 0;
    int m_scalerTargetHeight = 0;
    // The last picture converted at its own size, kept up to date where it
    // changed; absent when the next one is converted whole.
    std::shared_ptr<PixelBuffer> m_picture;
};
