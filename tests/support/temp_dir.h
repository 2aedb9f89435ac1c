// A fresh folder for one test, removed with everything in it afterwards, unless keep is set
// (a harness whose run failed keeps what the run left there, and says where).
#pragma once

#include "support/city_builder.h"

#include <filesystem>
#include <string>

struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path(const std::string& name) const { return root + "/" + name; }
    std::string root;
    bool keep = false;
};

// Paths are UTF-8 on every system.
std::filesystem::path utf8_path(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);
Bytes read_file(const std::string& path);
std::string read_text(const std::string& path);
