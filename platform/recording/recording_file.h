// The file a GIF or a video is written into. The name the user gives is a
// file name and nothing else, and the file of that name is never touched
// before the new recording is whole: the recording goes into NAME.partial.EXT
// beside it (NAME.partial-2.EXT, ... where that is taken), which takes the
// name's place in one rename once finished, its data on the disk first. A
// run that records no picture, or fails, removes its partial file and leaves
// the named one as it was; a run killed outright leaves the partial file,
// readable up to where it got.
//
// Every rename and removal goes through the folder as it was opened at the
// start, never through its path again: a folder moved or replaced meanwhile
// (and another run writing there under the same names) is not touched.
#pragma once

#include "outcome.h"

#include <string>
#include <sys/types.h>

namespace pc {

// What the name may replace.
enum class NameUse {
    // The file of the name (or the one it links to) is replaced.
    replace,
    // The name is taken only where it is free at the end: else NAME-2.EXT,
    // NAME-3.EXT, ... (a capture's, named after the second it began in).
    free_only,
};

struct RecordingFile {
    int fd = -1;
    int folder = -1;         // the target's folder, O_PATH
    std::string name;        // as the user gave it, for messages
    std::string target;      // the file the recording replaces: the name, or the file it links to
    std::string partial;     // the file being written
    std::string target_leaf; // their names in `folder`
    std::string partial_leaf;
    std::string folder_path; // "" for the current folder; for messages
    NameUse use = NameUse::replace;
    int number = 1; // with free_only: the target is NAME-number.EXT (NAME.EXT for 1)
    // With free_only, a file that is not to be taken although free now: the
    // run's own VGA_RECORD, which takes its name at the end of the run.
    dev_t avoid_folder_device = 0;
    ino_t avoid_folder_inode = 0;
    std::string avoid_leaf;
};

// Creates the partial file, open for writing, or says why not. A name that
// is there and is not a regular file (a FIFO, a device, a folder) is
// refused: nothing there waits for a reader or takes a rename. With
// free_only, `file.target` is the name the recording would take now, and
// `avoid` a path it must not take.
Outcome<> create_recording_file(const std::string& name, RecordingFile& file,
                                NameUse use = NameUse::replace, const std::string& avoid = {});

// Closes the partial file and, with `keep`, puts it in the target's place
// (its data on the disk first), `file.target` then naming the file that
// holds it; without, removes it. Done, or why not.
Outcome<> close_recording_file(RecordingFile& file, bool keep);

} // namespace pc
