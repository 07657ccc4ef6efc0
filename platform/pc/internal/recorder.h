// Recording of every picture shown: a folder of 320x200 indexed PNGs
// (000001.png, ...) or one animated GIF. Files are written without heap
// allocation per frame, so recording does not change how a program runs.
#pragma once

#include "display.h"
#include "settings.h"

#include <memory>
#include <string>

namespace pc {

class Recorder {
  public:
    virtual ~Recorder() = default;
    // Adds one frame; false (and `error`) when it cannot be written.
    virtual bool write(const Picture& picture, std::string& error) = 0;
    // Completes the recording; false (and `error`) on failure.
    virtual bool finish(std::string& error) = 0;
};

std::unique_ptr<Recorder> open_png_recorder(const std::string& folder, std::string& error);
std::unique_ptr<Recorder> open_gif_recorder(const std::string& file, std::string& error);
// The one VGA_RECORD asks for, nullptr for none; `refusal` the line naming
// the variable when it cannot be started.
std::unique_ptr<Recorder> open_recording(RecordKind kind, const std::string& path,
                                         std::string& refusal);

// One 320x200 indexed PNG, as the folder recorder writes it.
bool write_png_file(const std::string& path, const Picture& picture, std::string& error);

} // namespace pc
