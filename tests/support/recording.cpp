/*
 * Reads recorded PNG and GIF files back into memory, so that tests can compare them with the
 * screens they were made from. A PNG frame keeps its colour indexes and 6-bit palette, while a GIF
 * is played image by image into whole 24-bit screens; rgb_of brings a PNG frame into that same
 * form. A bad file is reported as a test failure, and the caller gets what was read up to then.
 */
#include "recording.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace test {

namespace {

// 8-bit components back to the 6-bit DAC values they were made from; each
// must be exactly the expansion (v << 2) | (v >> 4) of one.
pc::Rgb6 from_8bit(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // The top six bits give the value back, and expanding it again proves the match: 130 gives 32,
    // which expands to 130, but 131 also gives 32 and fails.
    auto six = [](std::uint8_t v) {
        auto v6 = static_cast<std::uint8_t>(v >> 2);
        EXPECT_EQ(v, (v6 << 2) | (v6 >> 4)) << "8-bit component " << int(v) << " is no DAC value";
        return v6;
    };
    return {six(r), six(g), six(b)};
}

} // namespace

Frame read_png_frame(const std::filesystem::path& file) {
    Frame frame{};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, file.c_str()) == 0) {
        ADD_FAILURE() << file << ": " << image.message;
        return frame;
    }
    EXPECT_EQ(image.width, 320u) << file;
    EXPECT_EQ(image.height, 200u) << file;
    EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_COLORMAP) << file << " is not indexed";
    EXPECT_EQ(image.colormap_entries, 256u) << file;
    // Asks for one index per pixel and three bytes per colour. The file's own format has to be
    // checked before this, as it is overwritten here.
    image.format = PNG_FORMAT_RGB_COLORMAP;
    std::array<std::uint8_t, 768> colours{};
    // The size is tested again because EXPECT does not stop the function, and the read fills a
    // buffer meant for 200 rows of 320.
    if (image.width != 320 || image.height != 200 ||
        png_image_finish_read(&image, nullptr, frame.pixels.data(), 320, colours.data()) == 0) {
        ADD_FAILURE() << file << ": " << image.message;
        // With a wrong size the finishing read never ran, so the image still holds its read state.
        png_image_free(&image);
        return frame;
    }
    for (std::size_t i = 0; i < 256; ++i)
        frame.palette[i] = from_8bit(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]);
    return frame;
}

std::vector<Frame> read_png_frames(const std::filesystem::path& dir) {
    std::vector<Frame> frames;
    // Numbers start at 000001.png and the first gap ends the sequence; without that file the
    // result is empty.
    for (unsigned n = 1;; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%06u.png", n);
        auto file = dir / name;
        if (!std::filesystem::exists(file)) break;
        frames.push_back(read_png_frame(file));
    }
    return frames;
}

RgbPicture rgb_of(const Frame& frame) {
    RgbPicture screen{};
    // The same expansion that from_8bit checks: 63 gives 252 | 3 = 255.
    auto eight = [](std::uint8_t v) { return std::uint32_t((v << 2) | (v >> 4)); };
    for (std::size_t i = 0; i < screen.rgb.size(); ++i) {
        const pc::Rgb6& c = frame.palette[frame.pixels[i]];
        screen.rgb[i] = eight(c.r) << 16 | eight(c.g) << 8 | eight(c.b);
    }
    return screen;
}

Gif read_gif(const std::filesystem::path& file) {
    Gif result;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    if (gif == nullptr) {
        ADD_FAILURE() << file << ": " << GifErrorString(error);
        return result;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << file << ": " << GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return result;
    }
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    result.aspect_byte = gif->AspectByte;
    RgbPicture screen{}; // a viewer starts from nothing shown: 0 here
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // The loop count takes two neighbouring blocks, the name and then its data, hence the stop
        // one short of the end. The count is stored low byte first: 44, 1 is 300.
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& b = image.ExtensionBlocks[e];
            const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 &&
                next.Bytes[0] == 1)
                result.loop_count = next.Bytes[1] | next.Bytes[2] << 8;
        }
        // These values stand when the image has no graphics control block.
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(gif, i, &control);
        const GifImageDesc& d = image.ImageDesc;
        result.images.push_back({d.Left, d.Top, d.Width, d.Height, d.ColorMap != nullptr,
                                 control.TransparentColor, control.DisposalMode,
                                 control.DelayTime});
        // An image's own colour table goes before the one shared by the file.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (map == nullptr || d.Left + d.Width > 320 || d.Top + d.Height > 200) {
            ADD_FAILURE() << file << ": image " << i << " has no colours or lies off the screen";
            break;
        }
        // Each pixel of the image replaces the screen's, but the transparent one.
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                int p = image.RasterBits[y * d.Width + x];
                // Tested before the table's range, as a transparent index is never looked up as a
                // colour.
                if (p == control.TransparentColor) continue;
                if (p >= map->ColorCount) {
                    ADD_FAILURE() << file << ": image " << i << " uses colour " << p
                                  << " of a table of " << map->ColorCount;
                    continue;
                }
                const GifColorType& c = map->Colors[p];
                // The image's offset is added to its own coordinates: top 10, y 2, left 5, x 3 is
                // 12 * 320 + 8 = 3848.
                screen.rgb[static_cast<std::size_t>((d.Top + y) * 320 + d.Left + x)] =
                    std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
            }
        // A copy of the screen so far: an image that covers only a part shows the earlier ones
        // around it.
        result.screens.push_back(screen);
        // Only these two modes leave the picture in place for the next image, as the loop does.
        EXPECT_TRUE(control.DisposalMode == DISPOSE_DO_NOT ||
                    control.DisposalMode == DISPOSAL_UNSPECIFIED)
            << file << ": image " << i << " is disposed of";
    }
    DGifCloseFile(gif, &error);
    return result;
}

} // namespace test
