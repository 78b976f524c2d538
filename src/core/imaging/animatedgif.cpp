#include "core/imaging/animatedgif.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <string>

namespace ambrel::imaging {
namespace {

extern "C" int writeGifBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

[[noreturn]] void gifFailed(int error) {
    const char* text = GifErrorString(error);
    throw ImageError(std::string("The GIF cannot be written: ") +
                     (text != nullptr ? text : "error"));
}

template <typename T, void (*Free)(T*)>
struct LiqDeleter {
    void operator()(T* p) const { Free(p); }
};
using LiqAttr = std::unique_ptr<liq_attr, LiqDeleter<liq_attr, liq_attr_destroy>>;
using LiqImage = std::unique_ptr<liq_image, LiqDeleter<liq_image, liq_image_destroy>>;
using LiqResult = std::unique_ptr<liq_result, LiqDeleter<liq_result, liq_result_destroy>>;

}  // namespace

struct AnimatedGif::State {
    std::vector<std::uint8_t> file;
    GifFileType* gif = nullptr;
    LiqAttr attr{liq_attr_create()};
    std::vector<std::uint8_t> rgba;
    std::vector<GifPixelType> indices;
    int width = 0;
    int height = 0;
    int frames = 0;

    State() {
        int error = 0;
        gif = EGifOpen(&file, writeGifBytes, &error);
        if (gif == nullptr) {
            gifFailed(error);
        }
        EGifSetGifVersion(gif, true);
        if (!attr) {
            throw ImageError("The GIF's palette cannot be made");
        }
        liq_set_max_colors(attr.get(), 256);
        // The fastest of libimagequant's settings that still refines the palette with its
        // k-means passes; slower ones gain little on video frames.
        liq_set_speed(attr.get(), 8);
    }
    ~State() {
        if (gif != nullptr) {
            int error = 0;
            EGifCloseFile(gif, &error);
        }
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    void check(int result) const {
        if (result == GIF_ERROR) {
            gifFailed(gif->Error);
        }
    }

    void putLoopBlock() {
        static const char kApplication[] = "NETSCAPE2.0";
        // Sub-block 1: loop count 0, endless.
        static const GifByteType kLoop[3] = {1, 0, 0};
        check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE));
        check(EGifPutExtensionBlock(gif, 11, kApplication));
        check(EGifPutExtensionBlock(gif, 3, kLoop));
        check(EGifPutExtensionTrailer(gif));
    }

    void add(const Picture& picture, bool transparent, std::uint16_t delayMs) {
        if (frames == 0) {
            if (picture.width() > 65535 || picture.height() > 65535) {
                throw ImageError("Picture too large for a GIF: " + std::to_string(picture.width()) +
                                 " x " + std::to_string(picture.height()));
            }
            checkPictureSize(picture.width(), picture.height());
            width = picture.width();
            height = picture.height();
            check(EGifPutScreenDesc(gif, width, height, 8, 0, nullptr));
            putLoopBlock();
        } else if (picture.width() != width || picture.height() != height) {
            throw ImageError("A frame of " + std::to_string(picture.width()) + " x " +
                             std::to_string(picture.height()) + " does not fit an animation of " +
                             std::to_string(width) + " x " + std::to_string(height));
        }
        const std::size_t pixels =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        rgba.resize(pixels * 4);
        std::uint8_t* out = rgba.data();
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = picture.row(y);
            for (int x = 0; x < width; ++x, in += 3, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 255;
            }
        }
        const LiqImage image{liq_image_create_rgba(attr.get(), rgba.data(), width, height, 0)};
        liq_result* quantized = nullptr;
        if (!image || liq_image_quantize(image.get(), attr.get(), &quantized) != LIQ_OK) {
            throw ImageError("The GIF's palette cannot be made");
        }
        const LiqResult result{quantized};
        liq_set_dithering_level(result.get(), 1.0F);
        indices.resize(pixels);
        if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) !=
            LIQ_OK) {
            throw ImageError("The GIF's palette cannot be made");
        }
        const liq_palette* palette = liq_get_palette(result.get());
        const int count = palette->count > 0 ? static_cast<int>(palette->count) : 1;
        GifColorType colours[256] = {};
        for (int i = 0; i < static_cast<int>(palette->count) && i < 256; ++i) {
            colours[i] = {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
        }
        ColorMapObject* map = GifMakeMapObject(1 << GifBitSize(count), colours);
        if (map == nullptr) {
            throw ImageError("The GIF's palette cannot be made");
        }
        const std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> mapOwner(map,
                                                                                  GifFreeMapObject);

        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.UserInputFlag = false;
        control.DelayTime = gifDelay(delayMs);
        control.TransparentColor = transparent
                                       ? indices[static_cast<std::size_t>(height - 1) * width]
                                       : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension));
        check(EGifPutImageDesc(gif, 0, 0, width, height, false, map));
        for (int y = 0; y < height; ++y) {
            check(EGifPutLine(gif, indices.data() + static_cast<std::size_t>(y) * width, width));
        }
        ++frames;
    }

    std::vector<std::uint8_t> finish() {
        int error = 0;
        GifFileType* closing = gif;
        gif = nullptr;
        if (EGifCloseFile(closing, &error) == GIF_ERROR) {
            gifFailed(error);
        }
        return std::move(file);
    }
};

AnimatedGif::AnimatedGif() = default;
AnimatedGif::~AnimatedGif() = default;

void AnimatedGif::StartAnimatedGif() {
    m_state.reset();
    m_state = std::make_unique<State>();
}

int AnimatedGif::AddGifFrame(const Picture& picture, bool transparent, std::uint16_t delayMs) {
    if (!m_state) {
        throw ImageError("No animated GIF is being made");
    }
    try {
        m_state->add(picture, transparent, delayMs);
    } catch (...) {
        // A frame half written leaves no file worth finishing.
        m_state.reset();
        throw;
    }
    return m_state->frames - 1;
}

std::vector<std::uint8_t> AnimatedGif::FinishAnimatedGif() {
    if (!m_state) {
        throw ImageError("No animated GIF is being made");
    }
    const std::unique_ptr<State> state = std::move(m_state);
    if (state->frames == 0) {
        throw ImageError("An animated GIF needs at least one frame");
    }
    return state->finish();
}

void AnimatedGif::discard() {
    m_state.reset();
}

int AnimatedGif::frameCount() const {
    return m_state ? m_state->frames : 0;
}

}  // namespace ambrel::imaging
