// A recording as a folder of 320x200 indexed PNGs, 000001.png, 000002.png,
// ...: one file a picture shown, numbered from 1 in the order shown. The
// folder and its numbering are every build's; how one PNG is encoded and
// written whole is the build's own (libpng here, the Windows Imaging
// Component on Windows), handed in as `write_png`.
#pragma once

#include "outcome.h"
#include "recorder.h"

#include <memory>
#include <string>
#include <string_view>

namespace pc {

// Writes `picture` as the PNG file `path` (a NUL-terminated name), complete
// or not there at all.
using PngWriter = Outcome<> (*)(const char* path, const Picture& picture);

// The folder `folder`, made where missing (with its parents), recording
// through `write_png`. `separators` are the characters that end a folder's
// name on this system; the first is put after a name that ends in none.
Outcome<std::unique_ptr<Recorder>> open_png_folder(const std::string& folder, PngWriter write_png,
                                                   std::string_view separators = "/");

} // namespace pc
