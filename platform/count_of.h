// The number of elements of an array, for the system layers.
#pragma once

#include <stddef.h>

template <typename T, size_t N> constexpr size_t count_of(const T (&)[N]) {
    return N;
}
