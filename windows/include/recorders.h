// The recorders of this build, for the hosts that open them (png_wic.cpp):
// PNG folders and screenshots through the Windows Imaging Component.
#pragma once

#include "display.h"
#include "outcome.h"
#include "recorder.h"
#include "settings.h"

#include <memory>
#include <string>

namespace pc {

// The recorder VGA_RECORD asks for, nullptr for none; refused with the line
// naming the variable where this build cannot record so.
Outcome<std::unique_ptr<Recorder>> open_recording(RecordKind kind, const std::string& path);

// One 320x200 indexed PNG, complete or not there at all.
Outcome<> write_png_file(const char* path, const Picture& picture);

} // namespace pc
