// The ancillary tables: the line spread function (and its stray-light matrix when small) and the
// two uncertainty tables with the uncertainty they give; the first byte picks which.
#include "common/errors.h"
#include "common/linear_algebra.h"
#include "corvex/optics.h"
#include "fuzz_file.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        if (data[0] % 2 == 0) {
            const Eigen::MatrixXd lsf = corvex::parse_line_spread_function(text, "lsf.csv");
            if (lsf.rows() <= 32)
                corvex::zong06_ssl_c(lsf);
            return 0;
        }
        const auto folder = corvex::fuzzing::fresh_folder();
        // The same bytes serve as both tables, so either can be the damaged one.
        corvex::fuzzing::write_input(folder / "f1713_unc.csv", data + 1, size - 1);
        corvex::fuzzing::write_input(folder / "t2803_unc.csv", data + 1, size - 1);
        corvex::CalibrationUncertaintyOptions options;
        options.anc = folder;
        const double wl[] = {250, 412.5, 555, 900, 2600};
        corvex::relative_calibration_uncertainty(wl, options);
    } catch (const selkora::ValueError&) {
    } catch (const selkora::LinAlgError&) {
    }
    return 0;
}
