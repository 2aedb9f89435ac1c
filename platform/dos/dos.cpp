// The MS-DOS layer: interrupt 21h services for a .COM program, 386 real mode.
#include "front/run.h"
#include "platform/platform.h"

// From the linker script: the program segment prefix at offset 0.
extern "C" unsigned char __psp[256];
// start.S: the break handler, which ends the program with errorlevel 1.
extern "C" void on_break();

namespace {

// Interrupt 21h, function Function: true when DOS reports an error through the carry flag. ax
// receives what DOS returns in AX, dx what it leaves in DX. Only the registers a function reads
// are loaded, and the function number by the call itself: the compiler would load each as a
// 32-bit value.
template <uint16_t Function> bool dos(uint16_t& ax, uint16_t& dx) {
    bool carry;
    asm volatile("movw %[function], %%ax\n\tint $0x21"
                 : "=@ccc"(carry), "=a"(ax), "+d"(dx)
                 : [function] "i"(Function)
                 : "memory");
    return carry;
}

template <uint16_t Function> bool dos(uint16_t& ax, uint16_t bx, uint16_t& dx) {
    bool carry;
    asm volatile("movw %[function], %%ax\n\tint $0x21"
                 : "=@ccc"(carry), "=a"(ax), "+d"(dx)
                 : [function] "i"(Function), "b"(bx)
                 : "memory");
    return carry;
}

template <uint16_t Function> bool dos(uint16_t& ax, uint16_t bx, uint16_t cx, uint16_t& dx) {
    bool carry;
    asm volatile("movw %[function], %%ax\n\tint $0x21"
                 : "=@ccc"(carry), "=a"(ax), "+d"(dx)
                 : [function] "i"(Function), "b"(bx), "c"(cx)
                 : "memory");
    return carry;
}

uint16_t near(const void* p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// A zero-length write would cut a file short at its position, so none is made.
bool write_handle(uint16_t handle, const void* data, uint16_t length) {
    if (length == 0) {
        return true;
    }
    uint16_t put, dx = near(data);
    return !dos<0x4000>(put, handle, length, dx) && put == length;
}

// The device information word of a handle, or 0 (a file) when DOS does not give one.
uint16_t device_info(uint16_t handle) {
    uint16_t ax, info = 0;
    return dos<0x4400>(ax, handle, info) ? 0 : info;
}

// Bit 7: the handle is a device, not a file.
bool is_device(uint16_t handle) {
    return (device_info(handle) & 0x80) != 0;
}

enum InputKind : uint8_t { kFileInput, kKeyboardInput, kEndInput };

InputKind input_kind(uint16_t handle) {
    uint16_t info = device_info(handle);
    if ((info & 0x80) == 0) {
        return kFileInput;
    }
    // The console's input is the keyboard. Any other device is an end at once: NUL in DOSBox
    // hands out zeros for ever, CLOCK$ the clock's bytes, and PRN never answers.
    return (info & 0x01) != 0 ? kKeyboardInput : kEndInput;
}

// Function 43h: the file's attributes, bit 0 read-only; 0 when DOS cannot say.
uint16_t attributes(const char* name) {
    bool carry;
    uint16_t cx = 0, dx = near(name);
    asm volatile("movw $0x4300, %%ax\n\tint $0x21"
                 : "=@ccc"(carry), "+c"(cx), "+d"(dx)
                 :
                 : "ax", "memory");
    return carry ? 0 : cx;
}

// DOS cuts each part of a name to eight characters and a three-letter extension and opens
// whatever file that names, so DOWNTOWN_BACKUP.SC2 would open DOWNTOWN.SC2. A name that would
// be cut is refused: only the file named is ever opened. DOS refuses a second dot by itself
// (measured in DOSBox: CITY.SC2.BAK is not found, whatever files there are).
bool dos_would_cut(const char* name) {
    int8_t room = 8; // characters the part may still take
    for (; *name != '\0'; ++name) {
        char c = *name;
        if (c == '\\' || c == '/' || c == ':') {
            room = 8;
        } else if (c == '.' && room < 8) { // a leading dot is part of the . and .. folders
            room = 3;
        } else if (--room < 0) {
            return true;
        }
    }
    return false;
}

bool seek(uint16_t handle, uint32_t offset) {
    uint16_t ax, low = static_cast<uint16_t>(offset);
    return !dos<0x4200>(ax, handle, static_cast<uint16_t>(offset >> 16), low);
}

InputKind input = kFileInput;
bool keyboardFlushed = false;
bool scanCodeNext = false; // the last key was a zero, so the next byte is a scan code

[[noreturn]] void end_program(uint8_t status) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | status)));
    __builtin_unreachable();
}

// The command tail of the program segment prefix: a length at 80h, then at most 126 characters
// and a CR, up to the end of the prefix at FFh. Its words are cut out where they lie, each blank,
// tab and the CR made a NUL, so the longest tail holds 63 words.
const uint8_t kMaxTail = 126;
char programName[] = "";               // never read: the run looks at the words only
char* arguments[1 + kMaxTail / 2 + 1]; // the program's name, the words, and a null

int split_command_tail() {
    char* tail = reinterpret_cast<char*>(__psp + 0x81);
    uint8_t length = __psp[0x80] < kMaxTail ? __psp[0x80] : kMaxTail;
    tail[length] = '\r'; // so that a tail always ends, even a damaged one
    int count = 0;
    arguments[count++] = programName;
    bool inWord = false;
    for (char* p = tail;; ++p) {
        char c = *p;
        bool blank = c == ' ' || c == '\t' || c == '\r';
        if (blank) {
            *p = '\0';
        } else if (!inWord) {
            arguments[count++] = p;
        }
        inWord = !blank;
        if (c == '\r') {
            break;
        }
    }
    arguments[count] = nullptr;
    return count;
}

} // namespace

extern "C" {

void* memcpy(void* to, const void* from, size_t n) {
    void* d = to;
    asm volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(n) : : "memory");
    return to;
}

void* memset(void* to, int value, size_t n) {
    void* d = to;
    asm volatile("rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
    return to;
}

int dos_main() {
    // A standard handle that the parent closed is filled with NUL, which DOS gives the lowest
    // free handle, so that the city can never be opened as one of them.
    for (uint16_t handle = 0; handle <= 2; ++handle) {
        uint16_t ax, dx = 0;
        if (dos<0x4400>(ax, handle, dx)) {
            dx = near("NUL");
            dos<0x3D02>(ax, dx);
        }
    }
    // DOS shows "^C" and calls interrupt 23h when the break key is pressed at the prompt; the
    // program's own handler ends it with errorlevel 1, since nothing was done.
    uint16_t ax, handler = near(reinterpret_cast<const void*>(on_break));
    dos<0x2523>(ax, handler);
    int argc = split_command_tail();
    return run(argc, arguments);
}
}

namespace platform {

// The DOS handle does not translate line ends, so a CR goes out before each "\n". A byte at a
// time: DOS writes a console a character at a time anyway.
bool console_write(const char* text, size_t length) {
    for (const char* end = text + length; text != end; ++text) {
        bool lineEnd = *text == '\n';
        if (!write_handle(1, lineEnd ? "\r\n" : text, static_cast<uint16_t>(lineEnd ? 2 : 1))) {
            return false;
        }
    }
    return true;
}

// Bit 7: a device; bit 1: the console's output.
bool console_is_terminal() {
    return (device_info(1) & 0x82) == 0x82;
}

bool console_has_8bit_controls() {
    return false;
}

void keys_begin() {
    // A file is read as it comes and reaches an end.
    input = input_kind(0);
}

int key_read() {
    if (input == kEndInput) {
        return -1;
    }
    if (input == kKeyboardInput) {
        // Function 08h: no echo, and Ctrl-C (or Ctrl-Break, where the machine passes it on: DOSBox
        // does not) ends the program as DOS does. The
        // first read goes through function 0Ch, which first empties the keyboard buffer of keys
        // typed before the warning; later reads must not, or an extended key's second byte
        // would be lost.
        uint16_t ax, dx = 0;
        if (keyboardFlushed) {
            dos<0x0800>(ax, dx);
        } else {
            dos<0x0C08>(ax, dx);
        }
        keyboardFlushed = true;
        uint8_t key = static_cast<uint8_t>(ax);
        // Some DOS emulators hand Ctrl-C over as a key instead of breaking; it is the break all
        // the same, shown and ended as DOS itself does, with an errorlevel that says so.
        if (key == 0x03 && !scanCodeNext) {
            platform::console_write("^C\n", 3);
            end_program(1);
        }
        // The byte after a zero is a scan code, never an answer: Shift+F6 is 00h 59h ('Y').
        bool scanCode = scanCodeNext;
        scanCodeNext = key == 0 && !scanCode;
        return scanCode ? 0 : key;
    }
    unsigned char byte = 0;
    uint16_t got, dx = near(&byte);
    if (dos<0x3F00>(got, 0, 1, dx) || got != 1) {
        return -1;
    }
    return byte;
}

void keys_end() {}

// The console's keyboard is typed at; a file (a pipe is one too, in DOS) is not. keys_begin,
// which the prompt calls first, has asked DOS.
bool input_is_typed() {
    return input == kKeyboardInput;
}

// DOS cannot tell which file a handle holds.
bool output_is_file(const char*) {
    return false;
}

void endings_hold() {}

void endings_release() {}

int file_open(const char* name) {
    // DOS offers no way to tell a device from a file before opening it; the check follows it.
    // The read-only attribute is refused where DOS reports it.
    uint16_t handle, dx = near(name);
    if (dos_would_cut(name) || (attributes(name) & 0x01) != 0 || dos<0x3D02>(handle, dx)) {
        return -1;
    }
    if (is_device(handle)) {
        // A name like CON or NUL opens a device, not a city.
        file_close(handle);
        return -1;
    }
    return handle;
}

// DOS cannot tell whether the name still leads to the open file (DOSBox lets the host rename it
// while the program waits), so the name is opened again.
int file_reopen(int file, const char* name) {
    file_close(file);
    return file_open(name);
}

int32_t file_read_at(int file, uint32_t offset, void* buffer, uint16_t length) {
    uint16_t handle = static_cast<uint16_t>(file);
    if (!seek(handle, offset)) {
        return -1;
    }
    uint16_t got, dx = near(buffer);
    if (dos<0x3F00>(got, handle, length, dx)) {
        return -1;
    }
    return got;
}

bool file_write_at(int file, uint32_t offset, const void* data, uint16_t length) {
    uint16_t handle = static_cast<uint16_t>(file);
    return seek(handle, offset) && write_handle(handle, data, length);
}

bool file_close(int file) {
    uint16_t ax, dx = 0;
    return !dos<0x3E00>(ax, static_cast<uint16_t>(file), dx);
}

// The table's block is part of the program's own memory, which the linker script keeps within
// the segment, below the stack: its address is known when linking, which makes the code that
// fills and reads the table the smaller.
void* memory_block(size_t size) {
    static char block[256];
    return size <= sizeof block ? block : nullptr;
}

} // namespace platform
