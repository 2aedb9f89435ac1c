// The web layer: a page in a browser (or Node) runs the program as a WebAssembly module and
// gives it the console, the keys and the city through the imports below. The imports that wait
// (a key, the second look at the city, its bytes, the last write) may return only once a
// promise of the page's has settled: binaryen's Asyncify pass rewrites the module so that it can
// pause in them and go on. Every import answers (fundpoke.js turns a browser's exception into
// the answer of a failure), so each run ends with its own message and status.
// Each run is a fresh instance of the module, so nothing is carried from one city to the next.
#include "front/run.h"
#include "platform/platform.h"

#define WEB_IMPORT(name) __attribute__((import_module("env"), import_name(#name)))

extern "C" {
WEB_IMPORT(console_write) void web_console_write(const char* text, size_t length);
WEB_IMPORT(keys_begin) void web_keys_begin();
WEB_IMPORT(key_read) int web_key_read();
WEB_IMPORT(keys_end) void web_keys_end();
WEB_IMPORT(file_open) int web_file_open(const char* name);
WEB_IMPORT(file_reopen) int web_file_reopen(int file);
WEB_IMPORT(file_read_at)
int32_t web_file_read_at(int file, uint32_t offset, void* buffer, uint32_t length);
WEB_IMPORT(file_write_at)
int web_file_write_at(int file, uint32_t offset, const void* data, uint32_t length);
WEB_IMPORT(file_close) int web_file_close(int file);
}

namespace {

// The command line, as the page writes it: the words one after the other, each ending in a NUL.
// The page's words are a file name and a few switches, far within these bounds.
const size_t kArgumentRoom = 4096;
const int kMaxArguments = 64;
char argumentText[kArgumentRoom];
char* arguments[kMaxArguments + 1];

// Where Asyncify keeps the call stack of a paused run: the run is never deeper than a few
// frames.
alignas(8) unsigned char pauseRoom[4096];

// Memory for the table, the run's one block: each run is a fresh instance.
alignas(16) unsigned char heap[256];

} // namespace

extern "C" {

__attribute__((export_name("argument_room"))) char* argument_room() {
    return argumentText;
}

__attribute__((export_name("argument_room_size"))) size_t argument_room_size() {
    return kArgumentRoom;
}

__attribute__((export_name("pause_room"))) unsigned char* pause_room() {
    return pauseRoom;
}

__attribute__((export_name("pause_room_size"))) size_t pause_room_size() {
    return sizeof pauseRoom;
}

// argc words stand in argumentText; the first is the program's name.
__attribute__((export_name("run"))) int web_run(int argc) {
    const char* word = argumentText;
    int count = 0;
    while (count < argc && count < kMaxArguments && word < argumentText + kArgumentRoom) {
        arguments[count++] = const_cast<char*>(word);
        while (word < argumentText + kArgumentRoom && *word != '\0') {
            ++word;
        }
        ++word;
    }
    arguments[count] = nullptr;
    return run(count, arguments);
}
}

namespace platform {

// The page's console takes every text whole.
bool console_write(const char* text, size_t length) {
    web_console_write(text, length);
    return true;
}

void keys_begin() {
    web_keys_begin();
}

int key_read() {
    return web_key_read();
}

void keys_end() {
    web_keys_end();
}

int file_open(const char* name) {
    return web_file_open(name);
}

// A page cannot look the name up again: it holds the city that was picked, and says whether that
// is still there and unchanged since the pick. A city renamed, deleted or saved again by the
// game at the prompt is refused, as the other layers refuse a name that leads to nothing now.
int file_reopen(int file, const char*) {
    return web_file_reopen(file);
}

int32_t file_read_at(int file, uint32_t offset, void* buffer, uint16_t length) {
    return web_file_read_at(file, offset, buffer, length);
}

bool file_write_at(int file, uint32_t offset, const void* data, uint16_t length) {
    return web_file_write_at(file, offset, data, length) != 0;
}

bool file_close(int file) {
    return web_file_close(file) != 0;
}

void* memory_block(size_t size) {
    return size <= sizeof heap ? heap : nullptr;
}

// Every key comes from the page, where the player pressed it.
bool input_is_typed() {
    return true;
}

// The page's console is the page itself, never a file.
bool output_is_file(const char*) {
    return false;
}

// A page has no signals: nothing but the end of the tab ends a run, and the page's own write
// of the city is one.
void endings_hold() {}

void endings_release() {}

// The page shows exactly the bytes the program writes.
bool console_is_terminal() {
    return false;
}

bool console_has_8bit_controls() {
    return false;
}

} // namespace platform
