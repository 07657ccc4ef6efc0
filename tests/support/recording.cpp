#include "recording.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <memory>

namespace test {

namespace {

// 8-bit components back to the 6-bit DAC values they were made from.
pc::Rgb6 from_8bit(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {static_cast<std::uint8_t>(r >> 2), static_cast<std::uint8_t>(g >> 2),
            static_cast<std::uint8_t>(b >> 2)};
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
    image.format = PNG_FORMAT_RGB_COLORMAP;
    std::array<std::uint8_t, 768> colours{};
    if (image.width != 320 || image.height != 200 ||
        png_image_finish_read(&image, nullptr, frame.pixels.data(), 320, colours.data()) == 0) {
        ADD_FAILURE() << file << ": " << image.message;
        png_image_free(&image);
        return frame;
    }
    for (std::size_t i = 0; i < 256; ++i)
        frame.palette[i] = from_8bit(colours[3 * i], colours[3 * i + 1], colours[3 * i + 2]);
    return frame;
}

std::vector<Frame> read_png_frames(const std::filesystem::path& dir) {
    std::vector<Frame> frames;
    for (unsigned n = 1;; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "%06u.png", n);
        auto file = dir / name;
        if (!std::filesystem::exists(file)) break;
        frames.push_back(read_png_frame(file));
    }
    return frames;
}

std::vector<Frame> read_gif_frames(const std::filesystem::path& file) {
    std::vector<Frame> frames;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    if (gif == nullptr) {
        ADD_FAILURE() << file << ": " << GifErrorString(error);
        return frames;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << file << ": " << GifErrorString(gif->Error);
    } else {
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            Frame frame{};
            EXPECT_EQ(image.ImageDesc.Width * image.ImageDesc.Height, 64000);
            std::copy_n(image.RasterBits, 64000, frame.pixels.begin());
            const ColorMapObject* map =
                image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
            for (int k = 0; k < map->ColorCount && k < 256; ++k)
                frame.palette[static_cast<std::size_t>(k)] =
                    from_8bit(map->Colors[k].Red, map->Colors[k].Green, map->Colors[k].Blue);
            frames.push_back(frame);
        }
    }
    DGifCloseFile(gif, &error);
    return frames;
}

} // namespace test
