#pragma once

#include "recording_writer.h"

namespace brosnel_test {

// The recording that tests/fixtures/brosnel/make_fixtures.py models: head 0123, dark frames with
// integration times 100 x 3 then 128 x 5, light frames 100 x 2 then 128 x 20, mixed with frames
// of another head, of another type, text frames and loose bytes. A header planted inside a dark
// frame and a last light frame that ends exactly at the end of the file must both be ignored.
Recording fixture_recording();

} // namespace brosnel_test
