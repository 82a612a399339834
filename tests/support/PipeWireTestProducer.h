#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A video source on the default PipeWire server, made by a test: a driving
// output stream of one fixed format and size whose frames the test sends one at
// a time, with the metadata a compositor attaches (time, crop, pointer).
class PipeWireTestProducer {
public:
    struct Cursor {
        int x = 0;
        int y = 0;
        int hotspotX = 0;
        int hotspotY = 0;
        // RGBA or BGRA as the producer's cursorFormatIsRGBA says, width * 4 a row;
        // none means the picture did not change.
        struct Bitmap {
            int width = 0;
            int height = 0;
            std::vector<uint8_t> pixels;
        };
        std::optional<Bitmap> bitmap;
    };
    struct Crop {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    struct Frame {
        // Every pixel gets these four bytes, in the producer's format's order.
        uint8_t bytes[4] = { 0, 0, 0, 0 };
        // None: the header's time is left unset.
        std::optional<int64_t> ptsNanoseconds;
        std::optional<Crop> crop;
        // None marks the pointer's metadata invalid (id 0), as a compositor does
        // while the pointer is outside what it shares.
        std::optional<Cursor> cursor;
        // A buffer that carries no picture (an update of the pointer alone).
        bool pictureless = false;
    };

    // videoFormat and cursor format are spa_video_format values.
    PipeWireTestProducer(uint32_t videoFormat, int width, int height, uint32_t cursorFormat);
    ~PipeWireTestProducer();

    // False when the server could not be reached.
    bool start();
    // The node's id once the server announced it, else 0.
    uint32_t nodeId() const;
    // True once a consumer is linked and the producer streams.
    bool isStreaming() const;
    // Sends one frame when the stream streams at the current size; false otherwise.
    bool send(const Frame& frame);
    // Offers a new size only; the stream renegotiates.
    void resize(int width, int height);
    // Its node is removed from the server.
    void stop();

    // A new connection to the default server, as a portal hands one out; -1 when
    // it cannot be reached.
    static int connectToServer();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
