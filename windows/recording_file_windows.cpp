// A GIF's or a video's file on Windows: written as NAME.partial.EXT beside
// its name (NAME.partial-2.EXT, ... where that is taken), and moved into the
// name's place once whole, its data on the disk first (MoveFileExW, write-
// through). A capture's file takes its name only where that is free at the
// end (NAME-2.EXT, ... else): the move then never replaces a file.
#include "recording_file.h"

#include "system_words.h"
#include "utf16.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace pc {

namespace {

constexpr int partial_names = 100;
constexpr int free_names = 1000;

// "keep.mkv" with `middle` and `n` as "keep" + middle + "-n" + ".mkv".
std::string numbered(const std::string& leaf, const char* middle, int n) {
    const std::size_t dot = leaf.find_last_of('.');
    const bool has_ending = dot != std::string::npos && dot > 0;
    std::string name = leaf.substr(0, has_ending ? dot : leaf.size()) + middle;
    if (n > 1) name += "-" + std::to_string(n);
    return name + (has_ending ? leaf.substr(dot) : "");
}

std::string in_folder(const std::string& folder, const std::string& leaf) {
    return folder.empty() ? leaf : folder + "/" + leaf;
}

std::string full_path(const std::string& name) {
    const std::wstring wide = windows::to_utf16(name);
    std::wstring full(MAX_PATH * 4, L'\0');
    const DWORD n =
        GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return name;
    full.resize(n);
    return windows::to_utf8(full);
}

bool same_path(const std::string& a, const std::string& b) {
    const std::wstring wa = windows::to_utf16(full_path(a)), wb = windows::to_utf16(full_path(b));
    return CompareStringOrdinal(wa.c_str(), static_cast<int>(wa.size()), wb.c_str(),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

// Here the folder is kept by its path (`folder_path`) and the name to
// avoid by its full path (`avoid_leaf`).
bool avoided(const RecordingFile& file, const std::string& leaf) {
    return !file.avoid_leaf.empty() &&
           same_path(in_folder(file.folder_path, leaf), file.avoid_leaf);
}

bool free_now(const RecordingFile& file, const std::string& leaf) {
    return !avoided(file, leaf) &&
           GetFileAttributesW(windows::to_utf16(in_folder(file.folder_path, leaf)).c_str()) ==
               INVALID_FILE_ATTRIBUTES &&
           GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool moved(const std::string& from, const std::string& to, DWORD flags, DWORD& code) {
    if (MoveFileExW(windows::to_utf16(from).c_str(), windows::to_utf16(to).c_str(),
                    flags | MOVEFILE_WRITE_THROUGH))
        return true;
    code = GetLastError();
    return false;
}

} // namespace

Outcome<> create_recording_file(const std::string& name, RecordingFile& file, NameUse use,
                                const std::string& avoid) {
    file = {};
    file.name = name;
    file.target = name;
    file.use = use;
    if (windows::to_utf16(name).empty())
        return Refusal{"cannot create '" + name + "': the name is no UTF-8"};
    const DWORD there = GetFileAttributesW(windows::to_utf16(name).c_str());
    if (use == NameUse::replace && there != INVALID_FILE_ATTRIBUTES &&
        (there & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Refusal{"cannot record into '" + name + "': it is a folder, not a regular file"};
    const std::size_t slash = name.find_last_of("/\\");
    file.folder_path = slash == std::string::npos ? "" : name.substr(0, slash);
    file.target_leaf = slash == std::string::npos ? name : name.substr(slash + 1);

    if (use == NameUse::free_only) {
        if (!avoid.empty()) file.avoid_leaf = full_path(avoid);
        const std::string leaf = file.target_leaf;
        while (file.number < free_names && !free_now(file, numbered(leaf, "", file.number)))
            ++file.number;
        file.target_leaf = numbered(leaf, "", file.number);
        file.target = in_folder(file.folder_path, file.target_leaf);
    }

    // A partial file left by a run killed outright is not taken over.
    DWORD code = ERROR_FILE_EXISTS;
    for (int n = 1; n <= partial_names && code == ERROR_FILE_EXISTS; ++n) {
        file.partial_leaf = numbered(file.target_leaf, ".partial", n);
        file.partial = in_folder(file.folder_path, file.partial_leaf);
        // Others may read it, and Media Foundation write it, while it grows.
        const HANDLE handle = CreateFileW(windows::to_utf16(file.partial).c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            code = GetLastError();
            continue;
        }
        file.fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (file.fd >= 0) return {};
        CloseHandle(handle);
        return Refusal{"cannot create '" + name + "': no descriptor for it"};
    }
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS)
        return Refusal{"cannot create '" + name + "': " + windows::system_words(code)};
    return Refusal{"cannot record into '" + name +
                   "': " + numbered(file.target_leaf, ".partial", 1) + " to " +
                   numbered(file.target_leaf, ".partial", partial_names) +
                   " beside it are all taken (recordings cut off earlier: keep or remove them)"};
}

Outcome<> close_recording_file(RecordingFile& file, bool keep) {
    if (file.fd < 0) return {};
    std::string error;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.fd));
    // The data reaches the disk before the name moves to it.
    if (keep && !FlushFileBuffers(handle))
        error = "cannot write '" + file.partial + "': " + windows::system_words(GetLastError());
    if (_close(file.fd) != 0 && error.empty())
        error = "cannot write '" + file.partial + "': the file did not close";
    file.fd = -1;
    DWORD code = ERROR_SUCCESS;
    if (keep && error.empty()) {
        if (file.use == NameUse::replace) {
            moved(file.partial, file.target, MOVEFILE_REPLACE_EXISTING, code);
        } else {
            const std::string leaf =
                numbered(file.name.substr(file.name.find_last_of("/\\") + 1), "", 1);
            for (code = ERROR_ALREADY_EXISTS;
                 (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) &&
                 file.number <= free_names;
                 ++file.number) {
                if (avoided(file, numbered(leaf, "", file.number))) continue;
                const std::string target =
                    in_folder(file.folder_path, numbered(leaf, "", file.number));
                // Without MOVEFILE_REPLACE_EXISTING: a file that took the
                // name meanwhile stays.
                if (moved(file.partial, target, 0, code)) {
                    file.target_leaf = numbered(leaf, "", file.number);
                    file.target = target;
                    code = ERROR_SUCCESS;
                    break;
                }
            }
        }
        if (code != ERROR_SUCCESS)
            error = "cannot put '" + file.partial + "' in the place of '" + file.target +
                    "': " + windows::system_words(code);
    } else {
        DeleteFileW(windows::to_utf16(file.partial).c_str());
    }
    if (!error.empty()) return Refusal{error};
    return {};
}

} // namespace pc
