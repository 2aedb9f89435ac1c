/*
 * Makes a uniquely named folder under the system's temporary directory, removes it with its
 * contents when its object goes, and reads and writes whole files in binary. Every file opened
 * here goes through utf8_path, so a path string means the same file whatever narrow encoding the
 * system uses.
 */
#include "support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

TempDir::TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("fundpoke-" + std::to_string(random()) + std::to_string(attempt));
        // False means that the name is taken, and the next attempt draws another; other failures
        // throw.
        if (std::filesystem::create_directory(candidate)) {
            std::u8string name = candidate.u8string();
            root.assign(name.begin(), name.end());
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    if (keep) {
        std::fprintf(stderr, "kept for a look: %s\n", root.c_str());
        return;
    }
    std::error_code ignored;
    // A test may have left the folder read-only, which would keep its entries from being deleted.
    // Errors are dropped because a destructor must not throw.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root, ignored);
}

std::filesystem::path utf8_path(const std::string& path) {
    return std::filesystem::path(
        std::u8string(reinterpret_cast<const char8_t*>(path.data()), path.size()));
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(utf8_path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

Bytes read_file(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    // A file that cannot be opened gives empty Bytes, not an exception.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string& path) {
    Bytes bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}
