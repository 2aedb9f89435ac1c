// The Windows layer's files: the city, opened by the wide form of its UTF-8 name (see
// windows_main.cpp), so any name the system allows works; and memory.
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdlib.h>
#include <string.h>

namespace {

// The one city is known to the shared code as slot 0, never by the system's handle.
HANDLE city = nullptr;

bool starts_with(const wchar_t* text, const wchar_t* prefix) {
    for (; *prefix != L'\0'; ++text, ++prefix) {
        if (*text != *prefix) {
            return false;
        }
    }
    return true;
}

bool in_device_namespace(const wchar_t* full) {
    if (starts_with(full, L"\\\\.\\")) {
        return true;
    }
    if (!starts_with(full, L"\\\\?\\")) {
        return false;
    }
    // Behind \\?\ only a drive (C:\) or a share (UNC\) is a disk path. Each character is read
    // only once the one before it has been found to be no terminator.
    const wchar_t* rest = full + 4;
    bool drive = rest[0] != L'\0' && rest[1] == L':' && rest[2] == L'\\';
    return !drive && !starts_with(rest, L"UNC\\");
}

bool separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Windows drops the dots and blanks that end a name's last part, and the one dot that ends a
// folder's part of it, so "CITY.SC2." opens CITY.SC2: where the host keeps both (wine on Linux),
// that is another file than the one named. Such a name is no city. A \\?\ name reaches the
// system as it is written, so it opens the very file it names.
bool cut_by_windows(const wchar_t* name) {
    if (starts_with(name, L"\\\\?\\")) {
        return false;
    }
    const wchar_t* part = name;
    for (const wchar_t* at = name;; ++at) {
        if (*at != L'\0' && !separator(*at)) {
            continue;
        }
        size_t length = static_cast<size_t>(at - part);
        wchar_t last = length > 0 ? part[length - 1] : L'\0';
        if (*at == L'\0') {
            return last == L'.' || last == L' ';
        }
        bool relative = (length == 1 || length == 2) && part[0] == L'.'; // "." or ".."
        if (last == L'.' && !relative) {
            return true;
        }
        part = at + 1;
    }
}

// Whether a name stays out of the device namespace (\\.\, and \\?\ other than a drive or a
// share), where pipes and devices are: opening a pipe connects to its server, and opening a
// device can act on it (a serial port's DTR line). The full form shows what a relative name such
// as COM1 or NUL stands for (\\.\COM1): by its attributes such a device looks like a plain file.
bool disk_path(const wchar_t* name) {
    DWORD room = GetFullPathNameW(name, 0, nullptr, nullptr);
    wchar_t* full = room > 0 ? static_cast<wchar_t*>(malloc(sizeof(wchar_t) * room)) : nullptr;
    DWORD length = full != nullptr ? GetFullPathNameW(name, room, full, nullptr) : 0;
    // No full form (an empty name), no memory for it, or one that outgrew its room: no disk path.
    bool disk = length > 0 && length < room && !in_device_namespace(full);
    free(full);
    return disk;
}

// Whether a name leads to a plain disk file that may be written, found out before it is opened:
// a name Windows would cut, or one in the device namespace, is no city; nor is a folder, a
// device, or a file with the read-only attribute, whoever runs the program.
bool plain_file(const wchar_t* name) {
    if (cut_by_windows(name) || !disk_path(name)) {
        return false;
    }
    DWORD attributes = GetFileAttributesW(name);
    // Windows marks its own device objects with the device attribute; wine never does, so no suite
    // here can show what that bit alone refuses, and it stays for real Windows.
    const DWORD refused =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & refused) == 0;
}

HANDLE open_for_patching(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The name in UTF-16, in a block the caller frees; nullptr if it is no valid UTF-8.
wchar_t* wide_name(const char* name) {
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (length <= 0) {
        return nullptr;
    }
    wchar_t* wide = static_cast<wchar_t*>(malloc(sizeof(wchar_t) * static_cast<size_t>(length)));
    if (wide != nullptr) {
        MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, length);
    }
    return wide;
}

// The path that the system finds for an open file, in a block the caller frees; nullptr when it
// finds none.
wchar_t* final_path(HANDLE file) {
    DWORD room = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
    wchar_t* path = room > 0 ? static_cast<wchar_t*>(malloc(sizeof(wchar_t) * room)) : nullptr;
    DWORD length =
        path != nullptr ? GetFinalPathNameByHandleW(file, path, room, FILE_NAME_NORMALIZED) : 0;
    if (length == 0 || length >= room) {
        free(path);
        path = nullptr;
    }
    return path;
}

// Unit by unit: the system's own comparisons follow a language's rules, and two paths are the same
// only when they are the same.
bool same_final_path(HANDLE one, HANDLE other) {
    wchar_t* first = final_path(one);
    wchar_t* second = final_path(other);
    bool same = first != nullptr && second != nullptr;
    for (size_t i = 0; same && (first[i] != L'\0' || second[i] != L'\0'); ++i) {
        same = first[i] == second[i];
    }
    free(first);
    free(second);
    return same;
}

// The name looked at through a handle that asks for the attributes alone, which no share mode
// refuses and which reads and writes nothing.
HANDLE attributes_handle(const wchar_t* name) {
    return CreateFileW(name, FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Whether the name (a disk path) leads to the open file: the same volume and file index, and the
// same final path: under wine the index is the host's inode, and two host filesystems behind one
// drive (Z:) can hold the same one. Where a path cannot be had, the name is opened again.
bool same_file(const wchar_t* name, HANDLE open) {
    HANDLE now = attributes_handle(name);
    if (now == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION named, opened;
    bool same = GetFileInformationByHandle(now, &named) &&
                GetFileInformationByHandle(open, &opened) &&
                named.dwVolumeSerialNumber == opened.dwVolumeSerialNumber &&
                named.nFileIndexHigh == opened.nFileIndexHigh &&
                named.nFileIndexLow == opened.nFileIndexLow && same_final_path(now, open);
    CloseHandle(now);
    return same;
}

// Whether the handle of a name and a standard handle are of one file. wine makes the handle of
// a descriptor that a Linux shell opened ("> city.sc2") without a path: it tells the file's
// index (the host's inode) but neither its volume nor its final path, so there the time of the
// file's last change, to the 100 ns, stands in for the volume. Where the system has no file ids
// (before Windows 8) the volume serial and the index are compared.
bool one_file(HANDLE named, HANDLE standard) {
    FILE_ID_INFO ids[2];
    FILE_BASIC_INFO times[2];
    if (!GetFileInformationByHandleEx(named, FileIdInfo, &ids[0], sizeof ids[0]) ||
        !GetFileInformationByHandleEx(standard, FileIdInfo, &ids[1], sizeof ids[1])) {
        BY_HANDLE_FILE_INFORMATION one, other;
        return GetFileInformationByHandle(named, &one) &&
               GetFileInformationByHandle(standard, &other) &&
               one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
               one.nFileIndexHigh == other.nFileIndexHigh &&
               one.nFileIndexLow == other.nFileIndexLow;
    }
    bool sameId = memcmp(&ids[0].FileId, &ids[1].FileId, sizeof ids[0].FileId) == 0;
    if (!sameId || ids[1].VolumeSerialNumber != 0) {
        return sameId && ids[0].VolumeSerialNumber == ids[1].VolumeSerialNumber;
    }
    // No volume: under wine a tmpfs reports serial 0 for its paths too, so even an equal serial
    // of 0 tells nothing, and two host filesystems can hold the same inode.
    return GetFileInformationByHandleEx(named, FileBasicInfo, &times[0], sizeof times[0]) &&
           GetFileInformationByHandleEx(standard, FileBasicInfo, &times[1], sizeof times[1]) &&
           times[0].ChangeTime.QuadPart == times[1].ChangeTime.QuadPart;
}

OVERLAPPED at_offset(uint32_t offset) {
    OVERLAPPED at;
    ZeroMemory(&at, sizeof at);
    at.Offset = offset;
    return at;
}

} // namespace

namespace platform {

int file_open(const char* name) {
    if (city != nullptr) {
        return -1;
    }
    wchar_t* wide = wide_name(name);
    if (wide == nullptr) {
        return -1;
    }
    HANDLE file = plain_file(wide) ? open_for_patching(wide) : INVALID_HANDLE_VALUE;
    free(wide);
    // The attributes that plain_file reads are a symbolic link's own, not those of what it leads
    // to: only the open handle shows that a link leads to a device. wine cannot make such a link
    // (CreateSymbolicLinkW reports success and makes nothing), so no suite here shows it.
    if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    city = file;
    return 0;
}

// The city was opened without FILE_SHARE_DELETE or FILE_SHARE_WRITE, which keeps other Windows
// programs from renaming, deleting or replacing it while the prompt waits. Under wine the host's
// own tools are not held to share modes (a Linux mv renames the open file), so the name is
// followed again here: the open file is kept only while the name still leads to it and it is
// still a city to patch; else the name is opened afresh, with every check.
int file_reopen(int file, const char* name) {
    wchar_t* wide = wide_name(name);
    bool keep = wide != nullptr && plain_file(wide) && same_file(wide, city);
    free(wide);
    if (keep) {
        return file;
    }
    file_close(file);
    return file_open(name);
}

int32_t file_read_at(int, uint32_t offset, void* buffer, uint16_t length) {
    OVERLAPPED at = at_offset(offset);
    DWORD got = 0;
    if (!ReadFile(city, buffer, length, &got, &at)) {
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<int32_t>(got);
}

bool file_write_at(int, uint32_t offset, const void* data, uint16_t length) {
    OVERLAPPED at = at_offset(offset);
    DWORD put = 0;
    return WriteFile(city, data, length, &put, &at) && put == length;
}

bool file_close(int) {
    HANDLE handle = city;
    city = nullptr;
    return CloseHandle(handle) != 0;
}

// Looked at before anything is written: a shell's ">> city.sc2" makes the city standard output.
// A name Windows would cut is followed as Windows follows it, to the file it would open; any
// file counts, a read-only one too, which an administrator's shell can open for writing.
bool output_is_file(const char* name) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE || GetFileType(out) != FILE_TYPE_DISK) {
        return false;
    }
    wchar_t* wide = wide_name(name);
    HANDLE named =
        wide != nullptr && disk_path(wide) ? attributes_handle(wide) : INVALID_HANDLE_VALUE;
    free(wide);
    if (named == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool same = one_file(named, out);
    CloseHandle(named);
    return same;
}

void* memory_block(size_t size) {
    return malloc(size);
}

} // namespace platform
