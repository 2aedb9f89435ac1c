// ASCII letters as the program compares them: a to z become A to Z, every other byte stays.
#pragma once

inline int ascii_upper(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}
