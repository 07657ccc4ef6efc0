// The file a GIF or a video is written into. The name the user gives is a
// file name and nothing else, and the file of that name is never touched
// before the new recording is whole: the recording goes into NAME.partial.EXT
// beside it (NAME.partial-2.EXT, ... where that is taken), which takes the
// name's place in one rename once finished. A run that records no picture,
// or fails, removes its partial file and leaves the named one as it was; a
// run killed outright leaves the partial file, readable up to where it got.
#pragma once

#include <string>

namespace pc {

struct RecordingFile {
    int fd = -1;
    std::string name;    // as the user gave it, for messages
    std::string target;  // the file the recording replaces: the name, or the file it links to
    std::string partial; // the file being written
};

// Creates the partial file, open for writing; "" or why not. A name that
// is there and is not a regular file (a FIFO, a device, a folder) is
// refused: nothing there waits for a reader or takes a rename.
std::string create_recording_file(const std::string& name, RecordingFile& file);

// Closes the partial file and, with `keep`, puts it in the target's place
// (its data on the disk first); without, removes it. "" or why not.
std::string close_recording_file(RecordingFile& file, bool keep);

} // namespace pc
