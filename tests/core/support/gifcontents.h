#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/storage/textfile.h"

namespace ambrel::test {

// What giflib itself reads in a GIF file: the canvas, and per frame its delay, transparent
// index, palette size and the loop count of a "NETSCAPE2.0" block attached to it (-1 none).
struct GifFrameInfo {
    int delay = -1;
    int transparent = NO_TRANSPARENT_COLOR;
    int paletteSize = 0;
    int loopCount = -1;
    int width = 0;
    int height = 0;
};
struct GifInfo {
    int width = 0;
    int height = 0;
    std::vector<GifFrameInfo> frames;
};

inline GifInfo inspectGif(const std::vector<std::uint8_t>& file) {
    struct Source {
        const std::vector<std::uint8_t>* bytes;
        std::size_t at = 0;
    } source{&file};
    auto reader = [](GifFileType* g, GifByteType* out, int n) -> int {
        auto* s = static_cast<Source*>(g->UserData);
        const std::size_t k = std::min(static_cast<std::size_t>(n), s->bytes->size() - s->at);
        std::memcpy(out, s->bytes->data() + s->at, k);
        s->at += k;
        return static_cast<int>(k);
    };
    int error = 0;
    GifFileType* gif = DGifOpen(&source, reader, &error);
    if (gif == nullptr) {
        throw std::runtime_error("not a GIF");
    }
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &error);
        throw std::runtime_error("damaged GIF");
    }
    GifInfo info{gif->SWidth, gif->SHeight, {}};
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GifFrameInfo frame;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        const ColorMapObject* map =
            image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        frame.paletteSize = map != nullptr ? map->ColorCount : 0;
        GraphicsControlBlock control{};
        if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
            frame.delay = control.DelayTime;
            frame.transparent = control.TransparentColor;
        }
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 &&
                next.Function == CONTINUE_EXT_FUNC_CODE && next.ByteCount == 3 &&
                next.Bytes[0] == 1) {
                frame.loopCount = next.Bytes[1] | (next.Bytes[2] << 8);
            }
        }
        info.frames.push_back(frame);
    }
    DGifCloseFile(gif, &error);
    return info;
}

inline GifInfo inspectGifFile(const std::string& path) {
    const std::string bytes = storage::readBytes(path);
    return inspectGif(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

}  // namespace ambrel::test
