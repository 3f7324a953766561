#pragma once
// What the console targets share: a scratch folder of this process, and the seeds.
#include "fuzz/scratch_folder.h"
#include "fuzz/seed_corpus.h"

namespace corvex_console::fuzzing {

using selkora::fuzzing::scratch_folder;
using selkora::fuzzing::write_seeds;

} // namespace corvex_console::fuzzing
