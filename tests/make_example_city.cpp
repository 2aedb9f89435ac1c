// Writes the example city that the README's first command patches: a name-first save with a
// full-size MISC chunk of 1,200 figures.
#include "support/city_builder.h"
#include "support/sample_figures.h"
#include "support/temp_dir.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_example_city OUTPUT.SC2\n");
        return 2;
    }
    Figures figures = kRecord0;
    figures.resize(1200, 0);
    for (std::size_t i = 9; i < 60; ++i) {
        figures[i] = static_cast<std::int32_t>(i * 7919 % 100000);
    }
    write_file(argv[1], city_file(Layout::NameFirst, figures, "Example City"));
    return 0;
}
