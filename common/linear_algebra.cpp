/*
 * Wraps Eigen for a matrix inverse through partial-pivot LU and a least-squares polynomial fit
 * through SVD on a column-scaled Vandermonde matrix.
 */
#include "common/linear_algebra.h"

#include "common/errors.h"

#include <cmath>
#include <limits>

namespace selkora {

Eigen::MatrixXd inverse(const Eigen::MatrixXd& matrix) {
    if (matrix.rows() != matrix.cols())
        throw LinAlgError("Last 2 dimensions of the array must be square");
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(matrix);
    const auto diagonal = lu.matrixLU().diagonal();
    // Only an exactly zero pivot counts as singular; nearly singular matrices are still inverted.
    for (Eigen::Index i = 0; i < diagonal.size(); ++i)
        if (diagonal[i] == 0.0)
            throw LinAlgError("Singular matrix");
    return lu.inverse();
}

std::vector<double> polyfit(std::span<const double> x, std::span<const double> y, int deg) {
    if (deg < 0)
        throw ValueError("expected deg >= 0");
    if (x.empty())
        throw ValueError("expected non-empty vector for x");
    if (x.size() != y.size())
        throw ValueError("expected x and y to have same length");
    const auto rows = static_cast<Eigen::Index>(x.size());
    const Eigen::Index order = deg + 1;
    Eigen::MatrixXd lhs(rows, order);
    for (Eigen::Index r = 0; r < rows; ++r) {
        double power = 1.0;
        // Columns run from the highest power down, so coefficients come out highest degree first:
        // deg 2 and x = 3 give the row {9, 3, 1}.
        for (Eigen::Index c = order; c-- > 0;) {
            lhs(r, c) = power;
            power *= x[static_cast<std::size_t>(r)];
        }
    }
    // Each column is divided by its norm to balance column sizes, and the solution by the same
    // norm afterwards; a zero column, such as x when every x is 0, stays unscaled.
    const Eigen::VectorXd scale = lhs.colwise().norm().transpose();
    for (Eigen::Index c = 0; c < order; ++c)
        if (scale[c] != 0.0)
            lhs.col(c) /= scale[c];
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(lhs, Eigen::ComputeThinU | Eigen::ComputeThinV);
    // Singular values below size times epsilon, relative to the largest, count as zero, which
    // gives the minimum-norm solution of a rank-deficient fit.
    svd.setThreshold(static_cast<double>(x.size()) * std::numeric_limits<double>::epsilon());
    const Eigen::VectorXd rhs = Eigen::Map<const Eigen::VectorXd>(y.data(), rows);
    const Eigen::VectorXd solution = svd.solve(rhs);
    std::vector<double> coefficients(static_cast<std::size_t>(order));
    for (Eigen::Index c = 0; c < order; ++c)
        coefficients[static_cast<std::size_t>(c)] =
            scale[c] != 0.0 ? solution[c] / scale[c] : solution[c];
    return coefficients;
}

} // namespace selkora
