#pragma once

#include <cstdio>
#include <memory>

namespace brosnel {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A C file that is closed when it goes out of scope, also while an exception passes.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

} // namespace brosnel
