#include "common/linear_algebra.h"

namespace selkora {

Eigen::MatrixXd inverse(const Eigen::MatrixXd& matrix) {
    if (matrix.rows() != matrix.cols())
        throw LinAlgError("Last 2 dimensions of the array must be square");
    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(matrix);
    const auto diagonal = lu.matrixLU().diagonal();
    for (Eigen::Index i = 0; i < diagonal.size(); ++i)
        if (diagonal[i] == 0.0)
            throw LinAlgError("Singular matrix");
    return lu.inverse();
}

} // namespace selkora
