/*
 * Makes the folder first, then gives each picture the next numbered name and hands both to the
 * caller's PNG writer, whose outcome is returned unchanged. The recorder itself keeps no file
 * open, so finishing has nothing to do.
 */
#include "png_folder.h"

#include <array>
#include <cstdio>
#include <filesystem>

namespace pc {

namespace {

class PngFolderRecorder final : public Recorder {
  public:
    PngFolderRecorder(std::string folder, PngWriter write_png, std::string_view separators)
        : folder_(std::move(folder)), write_png_(write_png) {
        // The empty test comes first because back() needs a character; "shots" becomes "shots/",
        // "shots/" stays. `separators` must not be empty.
        if (folder_.empty() || separators.find(folder_.back()) == std::string_view::npos)
            folder_ += separators.front();
    }

    Outcome<> write(const Picture& picture, std::uint64_t) override {
        ++frame_;
        // "<folder>000001.png": the name is built in place, without allocating.
        const int n =
            std::snprintf(path_.data(), path_.size(), "%s%06u.png", folder_.c_str(), frame_);
        // snprintf returns the full length wanted, so 4096 or more means the name was cut.
        if (n < 0 || static_cast<std::size_t>(n) >= path_.size())
            return Refusal{"folder name too long"};
        return write_png_(path_.data(), picture);
    }
    Outcome<> finish() override { return {}; }

  private:
    std::string folder_;
    PngWriter write_png_;
    unsigned frame_ = 0;
    std::array<char, 4096> path_{};
};

} // namespace

Outcome<std::unique_ptr<Recorder>> open_png_folder(const std::string& folder, PngWriter write_png,
                                                   std::string_view separators) {
    // The name is UTF-8 on every system; as char8_t it is taken so on Windows
    // and byte for byte elsewhere.
    const std::filesystem::path path(reinterpret_cast<const char8_t*>(folder.c_str()));
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // A path can exist without being a folder; `ec` may then be clear, leaving no reason to
    // append.
    if (ec || !std::filesystem::is_directory(path, ec))
        return Refusal{"cannot create folder '" + folder + "'" + (ec ? ": " + ec.message() : "")};
    return std::make_unique<PngFolderRecorder>(folder, write_png, separators);
}

} // namespace pc
