#pragma once

#include "frame_scan.h"
#include "immersion.h"

#include <memory>
#include <string>
#include <vector>

namespace brosnel {

// The program object of one run: the accepted frames and the immersion model. Created on the
// heap because of the size of its frame stores.
class Brosnel {
public:
    Brosnel();
    ~Brosnel();
    Brosnel(const Brosnel&) = delete;
    Brosnel& operator=(const Brosnel&) = delete;

    // Runs the whole calibration from the command line and returns the exit code; errors that end
    // the run are raised to the caller.
    int main(const std::vector<std::string>& arguments);

private:
    FrameStores stores_;
    std::unique_ptr<KVSCommon::ImmCoeffBase> immersion_model_;
};

// Creates the program object, runs it and turns every escaping exception into its console line
// and exit code 1.
int run_brosnel(const std::vector<std::string>& arguments);

} // namespace brosnel
