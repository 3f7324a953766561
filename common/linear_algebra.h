#pragma once
// Matrix operations that fail as numpy.linalg does.
#include <Eigen/Dense>

#include <span>
#include <stdexcept>
#include <vector>

namespace selkora {

// numpy.linalg.LinAlgError.
class LinAlgError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// numpy.linalg.inv: LU with partial pivoting; LinAlgError "Singular matrix" when a pivot is
// exactly zero.
Eigen::MatrixXd inverse(const Eigen::MatrixXd& matrix);

// numpy.polyfit(x, y, deg): the least-squares polynomial, highest power first, from the columns
// of the Vandermonde matrix scaled to unit norm and solved by SVD with rcond len(x) * eps, so a
// rank-deficient fit gives the minimum-norm answer as numpy's does. ValueError "expected deg >=
// 0", "expected non-empty vector for x" or "expected x and y to have same length".
std::vector<double> polyfit(std::span<const double> x, std::span<const double> y, int deg);

} // namespace selkora
