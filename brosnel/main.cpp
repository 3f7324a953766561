/*
 * Passes all arguments, program name first, to run_brosnel and exits with its result.
 */
#include "brosnel.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    return brosnel::run_brosnel(std::vector<std::string>(argv, argv + argc));
}
