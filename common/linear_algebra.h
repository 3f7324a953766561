#pragma once
// Matrix operations that fail as numpy.linalg does.
#include <Eigen/Dense>

#include <stdexcept>

namespace selkora {

// numpy.linalg.LinAlgError.
class LinAlgError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// numpy.linalg.inv: LU with partial pivoting; LinAlgError "Singular matrix" when a pivot is
// exactly zero.
Eigen::MatrixXd inverse(const Eigen::MatrixXd& matrix);

} // namespace selkora
