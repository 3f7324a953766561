// Product files as independent readers see them: ncdump's header against a committed one, and
// Debian's netCDF4 and xarray Python packages.
#include "container_fixtures.h"
#include "corvex/child_process.h"
#include "corvex_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

namespace corvex {
namespace {

using namespace corvex::testing;
namespace fs = std::filesystem;

// The header with what changes from run to run masked: the file name, the creation time and
// the software version.
std::string masked_header(const std::string& header) {
    std::string text = std::regex_replace(header, std::regex("^netcdf [^ ]+ \\{"), "netcdf FILE {");
    text = std::regex_replace(text, std::regex(":date_created = \"[^\"]*\""),
                              ":date_created = \"MASKED\"");
    return std::regex_replace(text, std::regex(":product_version = \"[^\"]*\""),
                              ":product_version = \"MASKED\"");
}

TEST(ProductReaders, NcdumpHeaderMatchesTheCommittedOne) {
    TempDir folder;
    const fs::path file = calibrated("L1A").write_netcdf(folder.path(), false);
    ChildProcessRequest request;
    request.program = "/usr/bin/ncdump";
    request.arguments = {"-h", file.filename().string()};
    request.working_folder = folder.path();
    request.output_file = folder.path() / "header.cdl";
    request.error_file = folder.path() / "error.txt";
    ASSERT_EQ(run_child_process(request), 0) << read_file(request.error_file);
    const std::string header = masked_header(read_file(request.output_file));
    const fs::path golden = FIXTURES / "l1a_header.cdl";
    // SELKORA_UPDATE_GOLDEN=1 rewrites the committed header after a deliberate change.
    if (std::getenv("SELKORA_UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << header;
    EXPECT_EQ(header, read_file(golden));
}

TEST(ProductReaders, NetCdf4AndXarraySeeTimesFlagsAndIntegrationTimes) {
    TempDir folder;
    const fs::path file = calibrated("L1A").write_netcdf(folder.path(), false);
    ChildProcessRequest request;
    request.program = "/usr/bin/python3";
    const fs::path script =
        fs::path(SELKORA_FIXTURES).parent_path() / "corvex" / "check_product_readers.py";
    request.arguments = {script.string(), file.string()};
    request.working_folder = folder.path();
    request.environment = {{"HOME", folder.path().string()}};
    request.output_file = folder.path() / "out.txt";
    const int status = run_child_process(request);
    if (status == 3)
        GTEST_SKIP() << "python3-netcdf4 or python3-xarray missing (scripts/install-deps): "
                     << read_file(request.output_file);
    EXPECT_EQ(status, 0) << read_file(request.output_file);
}

} // namespace
} // namespace corvex
